// Local date and time behind an injectable clock. Times are naive local seconds since 1970-01-01T00:00:00.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tu {

class Clock {
public:
    /// Local now. The system clock by default; set() pins it to a value that then advances with real time.
    static int64_t now();
    static void set(int64_t localSeconds);  // the runner's `clock` command
    static void useSystem();
    /// The system's local now, whatever the game's clock is pinned to.
    static int64_t systemNow();
    static std::string format(int64_t localSeconds);               // "2026-01-01T12:00:00"
    static std::optional<int64_t> parse(const std::string& text);  // the same form; nullopt when unreadable
    static int64_t fromCivil(int y, int mo, int d, int h, int mi, int s);
};

}  // namespace tu
