// Command-line options of the desktop game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tu::desktop {

struct Options {
    std::optional<uint64_t> seed;   // none: a fresh seed every run
    int width = 540, height = 960;  // window size in screen points
    bool sizeGiven = false;         // --size: otherwise the window is fitted to the screen it opens on
    bool verbose = false;           // the game's debug log on stderr too
    std::string prefsPath;          // empty: prefs.db in the user's data directory
    std::string replayPath;         // a replay to watch (1, 2, 4 for the speed, space pauses, Escape leaves)
    std::string scriptPath;         // runner commands to run in the window before live play
    std::string screenshotPath;     // save a PNG after `after` seconds of live play, then quit
    double after = 0;               // seconds of live play before the screenshot
    std::string dumpPath;           // the runner's state as JSON, written when the game ends
    std::string server;             // the shared board's score server ("http://HOST:PORT"); empty: the local board
    bool help = false;
};

/// Parses the arguments after the program name. False, with a one-line reason in `error`, for an unknown
/// option, a missing or unreadable value, or --after without --screenshot.
bool parseOptions(int argc, const char* const* argv, Options& out, std::string& error);

/// The usage text printed for --help and after a bad option.
const char* usageText();

}  // namespace tu::desktop
