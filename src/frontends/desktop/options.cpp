// Parsing of the desktop game's command line.
#include "frontends/desktop/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tu::desktop {
namespace {

// Turns the arguments after the program name into an Options, stopping at the first bad one with a
// one-line reason. parseOptions walks the list once: help and verbose stand alone, the others take
// the next argument as their value and pass it to a strict converter or check it in place. The
// converters write their result only when the whole text is a number in range. Fields set before a
// bad argument keep their new values, so on false the Options may be partly filled.
bool toU64(const std::string& s, uint64_t& out) {
    // strtoull accepts a minus sign and wraps, so "-1" would come out as 18446744073709551615; a
    // leading one is refused here.
    if (s.empty() || s[0] == '-') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0') return false;
    out = v;
    return true;
}

bool toSeconds(const std::string& s, double& out) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // isfinite is needed for "nan", which passes both range comparisons; "5s" fails because end
    // stops at the s.
    if (s.empty() || !end || *end != '\0' || !std::isfinite(v) || v < 0 || v > 86400) return false;
    out = v;
    return true;
}

// "WxH" with both sides in 90..8192 screen points.
bool toSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    if (x == std::string::npos) return false;
    uint64_t a = 0, b = 0;
    // "540x960" splits into "540" and "960". "540x" leaves an empty second half and "1x2x3" leaves
    // "2x3"; toU64 refuses both.
    if (!toU64(s.substr(0, x), a) || !toU64(s.substr(x + 1), b)) return false;
    // Checked while still 64 bits wide, so the casts to int cannot cut a huge number down to a
    // plausible one.
    if (a < 90 || b < 90 || a > 8192 || b > 8192) return false;
    w = int(a);
    h = int(b);
    return true;
}

}  // namespace

const char* usageText() {
    return "usage: tierup-desktop [--seed N] [--size WxH] [--prefs FILE] [--script FILE]\n"
           "                      [--screenshot FILE --after S] [--dump-on-exit FILE] [--verbose]\n"
           "                      [--server URL]\n"
           "  --seed N             seed the game's random numbers (default: different every run)\n"
           "  --size WxH           window size in screen points (default: 9:16, at most 540x960 and\n"
           "                       85 % of the screen's height)\n"
           "  --verbose            also write the game's log to the terminal (it always goes to\n"
           "                       tierup.log in the user's data directory)\n"
           "  --prefs FILE         keep the saved game in FILE instead of the user's data directory\n"
           "  --script FILE        run scenario commands in the window before live play goes on\n"
           "  --replay FILE        watch a recorded round (1, 2, 4: speed; space: pause; Escape: leave)\n"
           "  --screenshot FILE    save a PNG of the window after --after S seconds of play, then quit\n"
           "  --dump-on-exit FILE  write the game's state as JSON when the game ends (and at each SIGUSR1)\n"
           "  --server URL         sign in, submit rounds and read the boards at this score server\n"
           "                       (http:// or https://; default: the board kept on this computer)\n";
}

bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
    bool sawAfter = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            out.help = true;
            continue;
        }
        if (a == "-v" || a == "--verbose") {
            out.verbose = true;
            continue;
        }
        // Reached by whatever is not a flag, known or not: a last argument "--foo" is reported as
        // needing a value, "foo" as unexpected.
        if (i + 1 >= argc) {
            error = a.rfind("--", 0) == 0 ? a + " needs a value" : "unexpected argument '" + a + "'";
            return false;
        }
        std::string v = argv[++i];
        if (a == "--seed") {
            uint64_t s = 0;
            if (!toU64(v, s)) {
                error = "--seed takes a non-negative integer, not '" + v + "'";
                return false;
            }
            out.seed = s;
        } else if (a == "--size") {
            if (!toSize(v, out.width, out.height)) {
                error = "--size takes WxH (each 90..8192), not '" + v + "'";
                return false;
            }
            out.sizeGiven = true;
        } else if (a == "--after") {
            if (!toSeconds(v, out.after)) {
                error = "--after takes seconds (0..86400), not '" + v + "'";
                return false;
            }
            sawAfter = true;
        } else if (a == "--server") {
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) {
                error = "--server takes an http:// or https:// address, not '" + v + "'";
                return false;
            }
            out.server = v;
        } else if (a == "--prefs" || a == "--script" || a == "--screenshot" || a == "--dump-on-exit" ||
                   a == "--replay") {
            if (v.empty()) {
                error = a + " needs a file name";
                return false;
            }
            // dumpPath is the fallthrough: a name added to the condition above needs its own arm
            // here, or its value lands there.
            std::string& dest = a == "--prefs"        ? out.prefsPath
                                : a == "--replay"     ? out.replayPath
                                : a == "--script"     ? out.scriptPath
                                : a == "--screenshot" ? out.screenshotPath
                                                      : out.dumpPath;
            dest = v;
        } else {
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // Tested after the loop so that --after may come before --screenshot. sawAfter is needed
    // because an explicit --after 0 equals the default.
    if (sawAfter && out.screenshotPath.empty()) {
        error = "--after belongs to --screenshot";
        return false;
    }
    return true;
}

}  // namespace tu::desktop
