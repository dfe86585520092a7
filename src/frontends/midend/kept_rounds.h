// Watching the rounds kept on the device from inside the game: the menu's and the lose popup's "watch" controls,
// and the switch from the game in play to a replay in the window and back.
//
// Model. A `Play` owns the runner (with its session) and the tick loop of a front end. Watching a kept round takes
// the player's store out of the live session and sets it aside untouched, then starts a watching runner on the
// record alone, exactly as a replay file is watched; leaving ends that runner and starts the game again on the
// store set aside, at the menu. Nothing of the watched round can reach the player's store: it is not installed
// while the replay runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/runner.h"
#include "frontends/midend/tick_loop.h"
#include "platform/pref_store.h"
#include "platform/replay.h"

namespace tu::midend {

/// Adds "watch best round" / "watch last round" for each round kept in `store`, each calling watch(key).
void addWatchActions(draw::Overlay& o, const PrefStore& store, const std::function<void(const char* key)>& watch);
/// The controls of a replay being watched, for pointers and touch: "pause" (or "play" while paused), "1×", "2×",
/// "4×" (the speed in use marked) and "back to the menu", which calls leave(); the overlay is marked a replay.
void addWatchingActions(draw::Overlay& o, TickLoop& loop, const std::function<void()>& leave);
/// A key while a replay is watched: '1', '2' and '4' choose the speed, ' ' pauses and goes on; false for any
/// other key.
bool watchKey(TickLoop& loop, char key);

class Play {
public:
    /// Makes a runner: the live game when `watch` is empty, else one watching that record; `store`, when given,
    /// is the store the live game plays on.
    /// `resume`: `watch` is an interrupted round to play again on the installed store and go on with.
    using MakeRunner = std::function<std::unique_ptr<Runner>(std::optional<Replay> watch,
                                                             std::unique_ptr<PrefStore> store, bool resume)>;
    Play(MakeRunner make, draw::PointerRouter& router) : make_(std::move(make)), router_(router) {}
    ~Play();

    /// Starts the live game (loads the main scene), or watches `watch` as a replay file is watched.
    void start(std::optional<Replay> watch = std::nullopt);
    /// Starts the game with the round that quitting interrupted (kept as the last round), rebuilt headless to
    /// where it stopped and going on live, its record continuing. False, with why, when there is none or it
    /// does not replay; the store is then as it was and nothing is started.
    bool resume(std::string& why);
    /// Runs once a resumed round has gone on live, for the front end to start its services as the start-up would
    /// have (the replayed part of the round never reached them).
    std::function<void()> onResumedLive;
    /// The game closing in a round: its record so far is kept as the last round, marked interrupted.
    void keepInterrupted();
    /// Watches the round kept under key (kLastRoundKey or kBestRoundKey); false with why when there is none.
    bool watchKept(const char* key, std::string& why);
    /// Watches a record from elsewhere (a file, a download) as a kept round is watched: the player's store is set
    /// aside untouched and leaveWatch() returns to the menu on it. False with why while one is watched already.
    bool watch(Replay r, std::string& why);
    /// Leaves a kept round being watched: the game starts again on the player's store, at the menu.
    void leaveWatch();
    /// A kept round (or a record handed to watch()) is being watched: Escape leaves it rather than closing the game.
    bool watchingKept() const { return saved_ != nullptr; }

    Runner& runner() { return *runner_; }
    TickLoop& loop() { return *loop_; }
    bool started() const { return runner_ != nullptr; }
    /// Ends the runner and the loop (the game closing).
    void stop();

private:
    void build(std::optional<Replay> watch, std::unique_ptr<PrefStore> store);
    void attach(bool watching);

    MakeRunner make_;
    draw::PointerRouter& router_;
    std::unique_ptr<Runner> runner_;
    std::unique_ptr<TickLoop> loop_;
    std::unique_ptr<PrefStore> saved_;  // the player's store while a kept round is watched
};

}  // namespace tu::midend
