// The runner every front end stands on: builds the session (live, watching a record or resuming one), runs the
// script commands on a scripted clock with scripted input and services, and reports the game's state as JSON.
// The headless front end (frontends/sim) drives it from a script or stdin; the desktop and web front ends play
// through it and use it for --script, --dump-on-exit and their test hooks.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/replay.h"
#include "platform/session.h"

namespace tu::midend {

class Runner {
public:
    enum Result { Ok = 0, ExpectFailed = 1, ScriptError = 2 };

    struct Config {
        std::string prefsPath;         // empty: a fresh in-memory store
        bool scriptedServices = true;  // false: the caller installed its own services
        bool pinClock = true;          // start the local clock at 2026-01-01T12:00:00
        std::function<std::unique_ptr<tu::PrefStore>()>
            makeStore;                 // the caller's store (the browser's); wins over prefsPath
        std::optional<uint64_t> seed;  // the generator's seed; 1 when not given
        std::string recordDir;         // each round's replay is written there as round-N.tur when it ends
        /// Called with each round's replay when it ends (the front ends keep it on the device).
        std::function<void(const tu::Replay&)> roundEnded;
        std::string replayDir;  // where `bot` writes a failing run's replay; empty: to the error stream
        /// The soak's players behind `bot …` (the headless runner's sim::botCommand), for the programs that play
        /// them; without it the command is unknown, and a front end that never plays them carries none of their code.
        std::function<Result(Runner&, const std::vector<std::string>&, std::ostream& err, std::string& why)> bot;
        /// Watch this replay instead of playing: the session answers from it, nothing is recorded or saved.
        std::optional<tu::Replay> watch;
        /// With `watch`: the record is a round interrupted by quitting, played again on the caller's store
        /// (makeStore) and recorded again, to go on live from where it stopped (see resume()).
        bool resume = false;
    };

    Runner(std::ostream& out, std::ostream& err);
    Runner(std::ostream& out, std::ostream& err, Config cfg);
    ~Runner();

    /// Runs every line of `in`; stops at the first failure. Flushes `out` after each dump.
    Result run(std::istream& in);
    /// Runs one command line (comments and blank lines are fine). lineNo is for messages.
    Result runLine(const std::string& line, int lineNo);
    /// True when the command does not advance frames (the web build's run() accepts only those).
    static bool isFramelessCommand(const std::string& line);

    /// The state as the `dump` command prints it. Drains the event-like lists (sounds, log, ...).
    nlohmann::json state();
    /// One frame of 1/60 s with the pointer as it is: services deliver, the runtime runs a frame, then afterFrame.
    void frame();
    /// One tick of the session with this input, then afterFrame when a frame ran. False with why when an
    /// event of the tick was refused.
    bool tick(const tu::TickInput& in, std::string* why = nullptr);

    tu::Session& session();
    tu::Recorder& recorder();
    /// The replay of the last round that ended, or the record as it stands when none has.
    std::optional<tu::Replay> lastReplay();
    bool watching() const;
    enum class WatchStep { Frame, Event, End };
    /// Watching: steps the replay's next tick (End once it is over, or when it departs from the game).
    WatchStep watchStep();
    /// Resuming: plays the whole record headless, then goes on live with the recorder continuing. False, with
    /// why, when the record departs from the game (the session is then not one to go on with).
    bool resume(std::string& why);
    /// The pointer as the runner's commands left it (for front ends that mix scripted and live input).
    class TickBuilder& pointer();

    const Config& config() const;

    std::function<void()> afterFrame;                  // e.g. the desktop draws the frame
    std::function<void(nlohmann::json&)> extendState;  // e.g. the desktop adds "screen" and "controls"
    /// A command the runner does not know (a front end's own, e.g. `server …`): Ok, ScriptError with why, or
    /// nullopt when it is not the front end's either.
    std::function<std::optional<Result>(const std::vector<std::string>& tokens, std::string& why)> extraCommand;

private:
    struct Impl;
    Impl* impl_;
};

/// Resolves a dotted PATH in a state (keys may contain one dot when they name `Class.field`: the longest key
/// that exists wins). Null when missing.
const nlohmann::json* resolvePath(const nlohmann::json& state, const std::string& path);

}  // namespace tu::midend
