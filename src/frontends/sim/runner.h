// The scenario runner: runs the real game on a scripted clock with scripted input and services, and reports
// the game's state as JSON. The headless front end (main.cpp) drives it from a script or stdin; the desktop and
// web front ends reuse it for --script, --dump-on-exit and their test hooks.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace sim {

class Runner {
public:
    enum Result { Ok = 0, ExpectFailed = 1, ScriptError = 2 };

    struct Config {
        std::string prefsPath;        // empty: a fresh in-memory store
        bool scriptedServices = true;  // false: the caller installed its own services
        bool pinClock = true;         // start the local clock at 2026-01-01T12:00:00
        std::string replayDir;        // where `bot` writes a failing run's replay; empty: to the error stream
    };

    Runner(std::ostream& out, std::ostream& err);
    Runner(std::ostream& out, std::ostream& err, const Config& cfg);
    ~Runner();

    /// Runs every line of `in`; stops at the first failure. Flushes `out` after each dump.
    Result run(std::istream& in);
    /// Runs one command line (comments and blank lines are fine). lineNo is for messages.
    Result runLine(const std::string& line, int lineNo);
    /// True when the command does not advance frames (the web build's run() accepts only those).
    static bool isFramelessCommand(const std::string& line);

    /// The state as the `dump` command prints it. Drains the event-like lists (sounds, log, ...).
    nlohmann::json state();
    /// One frame of 1/60 s: services deliver, the runtime runs a frame, then afterFrame.
    void frame();

    const Config& config() const;

    std::function<void()> afterFrame;                   // e.g. the desktop draws the frame
    std::function<void(nlohmann::json&)> extendState;   // e.g. the desktop adds "screen" and "controls"

private:
    struct Impl;
    Impl* impl_;
};

/// Resolves a dotted PATH in a state (keys may contain one dot when they name `Class.field`: the longest key
/// that exists wins). Null when missing.
const nlohmann::json* resolvePath(const nlohmann::json& state, const std::string& path);

}  // namespace sim
