// Command-line settings: every limit the server enforces can be changed, none needs to be.
#include "server/options.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

namespace server {
namespace {

// An unset variable and an empty one count alike, since an empty base would put the file under the
// root folder. With XDG_DATA_HOME=/data the path is /data/tierup/server.db; with neither variable
// it falls back to ./.local/share/tierup/server.db.
std::string defaultDb() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home && *home ? home : ".") + "/.local/share";
    return base + "/tierup/server.db";
}

// Resolves the running executable through /proc, so the result does not depend on the working
// directory or on how the server was called: /opt/bin/tierup-server yields /opt/bin/tierup-sim. If
// the link cannot be read, the bare name is returned.
std::string besideSelf(const char* name) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(name) : (self.parent_path() / name).string();
}

template <class T>
bool number(const std::string& text, T& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be consumed: "12x" parses as 12 but stops early and is refused. Empty
    // text, a leading space or plus sign, and a value too large for T (65536 for the port) fail
    // too.
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string usage() {
    return "usage: tierup-server [--listen HOST:PORT] [--db FILE|postgresql://...] [--site DIR] [--verifier EXE]\n"
           "  [--workers N] [--queue N] [--threads N] [--replay-max-bytes N] [--verify-cpu S] [--verify-wall S]\n"
           "  [--verify-memory-mb N] [--max-frames N] [--rate-address R] [--rate-token R] [--rate-register R]\n"
           "  [--register-per-hour N] [--rounds-open N]\n"
           "  [--round-ttl S] [--board-cache-ms N] [--lease-margin S] [--no-record-check] [--header-seconds S] "
           "[--body-seconds S] [--temp DIR]\n"
           "  [--connections-per-address N] [--retry-base-ms N] [--retry-max-ms N] [--retry-for S]\n"
           "  (rates are requests per second; 0 turns a limit off)\n";
}

// Defaults that depend on the machine go in first, then the arguments overwrite them from left to
// right, so a repeated option keeps its last value. Totals derived from several settings, and the
// checks on them, wait until the loop is done.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.db = defaultDb();
    o.pool.verifier = besideSelf("tierup-sim");
    const char* tmp = std::getenv("TMPDIR");
    o.pool.tempDir = tmp && *tmp ? tmp : "/tmp";
    // hardware_concurrency() may return 0 when the count is unknown. Two cores give 2 workers but
    // still 4 blocking threads.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    o.pool.workers = static_cast<int>(cores);
    o.http.threads = static_cast<int>(std::max(4u, cores));
    // These helpers build the setters for the table below. Each setter holds a reference into `o`
    // (or to memoryMb), so the table must not outlive this call.
    auto text = [](std::string& to) {
        return [&to](const std::string& v) {
            to = v;
            return true;
        };
    };
    auto integer = [](auto& to) { return [&to](const std::string& v) { return number(v, to); }; };
    // The burst follows the rate at twice its value, but not below one: a rate of 5 gives 10, a
    // rate of 0.2 gives 1. Negative rates are refused.
    auto rate = [](double& to, double& burst) {
        return [&to, &burst](const std::string& v) {
            char* end = nullptr;
            to = std::strtod(v.c_str(), &end);
            burst = std::max(1.0, to * 2);
            return end && *end == '\0' && to >= 0;
        };
    };
    std::int64_t memoryMb = 0;
    std::map<std::string, std::function<bool(const std::string&)>> table = {
        {"--db", text(o.db)},
        {"--site", text(o.site)},
        {"--verifier", text(o.pool.verifier)},
        {"--temp", text(o.pool.tempDir)},
        {"--workers", integer(o.pool.workers)},
        {"--queue", integer(o.api.queueCap)},
        {"--threads", integer(o.http.threads)},
        {"--replay-max-bytes", integer(o.api.replayMaxBytes)},
        {"--verify-cpu", integer(o.pool.limits.cpuSeconds)},
        {"--verify-wall", integer(o.pool.limits.wallSeconds)},
        {"--verify-memory-mb", integer(memoryMb)},
        {"--max-frames", integer(o.pool.limits.maxFrames)},
        {"--rate-address", rate(o.api.addressRate, o.api.addressBurst)},
        {"--rate-token", rate(o.api.tokenRate, o.api.tokenBurst)},
        {"--rate-register", rate(o.api.registerRate, o.api.registerBurst)},
        {"--register-per-hour",
         [&o](const std::string& v) {
             // Writes the same two fields as --rate-register, so whichever comes later on the
             // command line wins. Here the burst is the full hourly count: 36 gives a rate of 0.01
             // a second and a burst of 36.
             std::int64_t n = 0;
             if (!number(v, n) || n < 0) return false;
             o.api.registerRate = double(n) / 3600;
             o.api.registerBurst = double(std::max<std::int64_t>(n, 1));
             return true;
         }},
        {"--rounds-open", integer(o.api.openRounds)},
        {"--round-ttl", integer(o.api.roundTtlSeconds)},
        {"--board-cache-ms", integer(o.api.boardCacheMs)},
        {"--lease-margin", integer(o.pool.leaseMarginSeconds)},
        {"--header-seconds", integer(o.http.headerSeconds)},
        {"--connections-per-address", integer(o.http.connectionsPerAddress)},
        {"--retry-base-ms", integer(o.pool.retryBaseMs)},
        {"--retry-max-ms", integer(o.pool.retryMaxMs)},
        {"--retry-for", integer(o.pool.retryForSeconds)},
        {"--body-seconds", integer(o.http.bodySeconds)},
        {"--listen", [&o](const std::string& v) {
             // Splits at the last colon, so a host that has colons itself stays whole: "::1:8080"
             // gives host "::1" and port 8080.
             auto colon = v.rfind(':');
             if (colon == std::string::npos) return false;
             o.http.host = v.substr(0, colon);
             return number(v.substr(colon + 1), o.http.port);
         }}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            // Not a failure: main compares `error` with this exact word to print the usage alone
            // and exit with 0 instead of 2.
            error = "help";
            return std::nullopt;
        }
        // Handled before the table because it takes no value; the table's options each consume the
        // argument after them.
        if (args[i] == "--no-record-check") {  // a verifier of another record format (the tests' own)
            o.pool.checkRecords = false;
            continue;
        }
        auto it = table.find(args[i]);
        // The order of the tests matters: the iterator and the next argument are used only once
        // both are known to exist. An unknown option, a missing value and a refused value share
        // one message.
        if (it == table.end() || i + 1 >= args.size() || !it->second(args[i + 1])) {
            error = "bad option " + args[i];
            return std::nullopt;
        }
        ++i;
    }
    // Assigned even when the option is absent, so the megabyte count's initial 0 then replaces
    // whatever the limits held.
    o.pool.limits.memoryBytes = memoryMb * 1024 * 1024;
    // The blocking threads and the workers each hold at most one; one more for the boards' own refresh.
    o.dbPool = o.http.threads + o.pool.workers + 1;  // nobody waits for a connection while SQLite lets readers in
    // number() accepts zero and negative values for signed fields, so the lower bounds are
    // enforced here. The longest retry delay may equal the base one but not be below it.
    if (o.pool.workers < 1 || o.http.threads < 1 || o.api.queueCap < 1 || o.pool.limits.cpuSeconds < 1 ||
        o.pool.limits.wallSeconds < 1 || o.pool.retryBaseMs < 1 || o.pool.retryMaxMs < o.pool.retryBaseMs) {
        error = "workers, threads, queue and the verification limits are at least 1";
        return std::nullopt;
    }
    return o;
}

}  // namespace server
