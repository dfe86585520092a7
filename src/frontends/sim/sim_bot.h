// What the soak's players share: commands run and recorded for a replay, seeded choices, a shaky finger, taps on
// shown buttons only, and invariants checked after every frame.
#pragma once

#include <functional>
#include <iosfwd>
#include <random>
#include <string>
#include <vector>

#include "frontends/midend/runner.h"
#include "platform/runtime.h"

namespace sim {

struct BotBase {
    tu::midend::Runner& runner;
    std::mt19937 rng;  // the bot's own choices; the game's generator stays the game's
    std::vector<std::string> script;
    std::string violation;
    uint64_t frames = 0;
    int line = 0;

    BotBase(tu::midend::Runner& r, uint32_t seed) : runner(r), rng(seed) {}
    BotBase(const BotBase&) = delete;
    BotBase& operator=(const BotBase&) = delete;
    ~BotBase() { unwatch(); }

    /// Runs one runner command and records it; false when it failed or an invariant broke.
    bool run(const std::string& cmd);
    int pick(int n);
    float coord(float lo, float hi);
    static std::string fmt(float v);
    /// Keeps the pointer down for `frames` frames, shaking a little.
    bool hold(int frames);
    /// `call BINDING` when a shown, interactable button is bound to it; otherwise the tap misses (true).
    bool tap(const std::string& binding);
    /// The recorded commands to `path`, or to `err` when path is empty.
    void writeReplay(const std::string& path, std::ostream& err) const;
    /// Ends the run: stops watching, prints `figures` and the count of violations (`what`), and after one the
    /// violation (after `head`) and the replay. Ok, or ExpectFailed after a violation.
    tu::midend::Runner::Result finish(std::ostream& err, const std::string& figures, const char* what,
                                      const std::string& head, const std::string& replayPath);

    /// Checks `ok` after every frame from now on, the first failure kept in `violation` with its frame.
    template <class Check>
    void watchFrames(Check ok) {
        previous_ = runner.afterFrame;
        watching_ = true;
        runner.afterFrame = [this, ok]() mutable {
            if (previous_) previous_();
            ++frames;
            std::string v;
            if (violation.empty() && !ok(v)) violation = v + " (frame " + std::to_string(tu::rt().frameCount()) + ")";
        };
    }
    void unwatch() {
        if (watching_) runner.afterFrame = previous_;
        watching_ = false;
    }

private:
    std::function<void()> previous_;
    bool watching_ = false;
};

bool parseBotArgs(const std::vector<std::string>& t, long long& rounds, long long& seed, std::string& replay);
/// The replay's path in the runner's build folder, "" when the runner has none.
std::string defaultReplay(const tu::midend::Runner& r, const char* kind, long long seed);

/// `bot ROUNDS SEED [REPLAY]`, `bot check SCRIPT` and `bot tutorial RUNS SEED [REPLAY]` (Runner::Config::bot).
tu::midend::Runner::Result botCommand(tu::midend::Runner& r, const std::vector<std::string>& t, std::ostream& err,
                                      std::string& why);
/// `bot ROUNDS SEED [REPLAY]` and `bot check SCRIPT`: the seeded player of whole rounds.
tu::midend::Runner::Result runBot(tu::midend::Runner& r, const std::vector<std::string>& t, std::ostream& err,
                                  std::string& why);
/// `bot tutorial RUNS SEED [REPLAY]`: the player that finishes the tutorial.
tu::midend::Runner::Result runTutorialBot(tu::midend::Runner& r, const std::vector<std::string>& t, std::ostream& err,
                                          std::string& why);

}  // namespace sim
