// The kept rounds' watch controls, and the switch between the game in play and a kept round's replay.
#include "frontends/midend/kept_rounds.h"

#include <algorithm>
#include <vector>

#include "frontends/draw/scene_pictures.h"
#include "frontends/midend/questions.h"
#include "platform/prefs.h"
#include "platform/replay_store.h"
#include "platform/runtime.h"
#include "platform/session.h"

namespace tu::midend {

void addWatchActions(draw::Overlay& o, const PrefStore& store, const std::function<void(const char* key)>& watch) {
    o.actionsAtTop = losePopupShown();
    for (const char* key : {kBestRoundKey, kLastRoundKey}) {
        if (!store.hasKey(key)) continue;
        std::string label = key == kBestRoundKey ? "watch best round" : "watch last round";
        o.actions.push_back({label, [watch, key] { watch(key); }});
    }
}

void addWatchingActions(draw::Overlay& o, TickLoop& loop, const std::function<void()>& leave) {
    o.replay = true;
    o.replaySpeed = loop.speed();
    o.actions.push_back({loop.speed() ? "pause" : "play", [&loop] { loop.togglePause(); }});
    for (int speed : {1, 2, 4}) {
        draw::Overlay::Action a{std::to_string(speed) + "\u00d7", [&loop, speed] { loop.setSpeed(speed); }};
        a.chosen = loop.speed() == speed;
        o.actions.push_back(std::move(a));
    }
    o.actions.push_back({"back to the menu", leave});
}

bool watchKey(TickLoop& loop, char key) {
    if (key == '1' || key == '2' || key == '4')
        loop.setSpeed(key - '0');
    else if (key == ' ')
        loop.togglePause();
    else
        return false;
    return true;
}

Play::~Play() { stop(); }

void Play::stop() {
    loop_.reset();
    runner_.reset();
}

void Play::build(std::optional<Replay> watch, std::unique_ptr<PrefStore> store) {
    stop();
    bool watching = watch.has_value();
    runner_ = make_(std::move(watch), std::move(store), false);
    attach(watching);
}

void Play::attach(bool watching) {
    loop_ = std::make_unique<TickLoop>(*runner_, router_);
    if (!watching)
        loop_->load(mainSceneIndex());
    else
        loop_->advance(kTickSeconds);  // the replay's own first tick loads its scene
}

bool Play::resume(std::string& why) {
    std::optional<Replay> r = keptRound(prefs(), kLastRoundKey, why);
    if (!r) return false;
    if (r->header.end != ReplayEnd::Interrupted) return why = "the last round was played to its end", false;
    // The store goes back to the round's start to be played forward again; kept so a failure can undo it.
    std::vector<PrefStore::Entry> atQuit = prefs().entries();
    stop();
    runner_ = make_(std::move(r), nullptr, true);
    if (runner_->resume(why)) {
        loop_ = std::make_unique<TickLoop>(*runner_, router_);
        if (onResumedLive) onResumedLive();
        return true;
    }
    runner_.reset();
    for (const PrefStore::Entry& e : prefs().entries()) prefs().deleteKey(e.key);
    for (const PrefStore::Entry& e : atQuit) {
        if (e.isInt)
            prefs().setInt(e.key, e.i);
        else
            prefs().setString(e.key, e.s);
    }
    prefs().flush();
    return false;
}

void Play::keepInterrupted() {
    if (!runner_ || runner_->watching() || !runner_->session().roundView().inRound) return;
    // A record a command reached past (a script's `pref`) would not come back to this state.
    if (!runner_->recorder().spoiled().empty()) return;
    if (std::optional<Replay> r = runner_->recorder().snapshot(ReplayEnd::Interrupted)) keepRound(prefs(), *r);
}

void Play::start(std::optional<Replay> watch) { build(std::move(watch), nullptr); }

bool Play::watchKept(const char* key, std::string& why) {
    if (saved_) return why = "a round is being watched", false;
    std::optional<Replay> r = keptRound(prefs(), key, why);
    return r && watch(std::move(*r), why);
}

bool Play::watch(Replay r, std::string& why) {
    if (saved_) return why = "a round is being watched", false;
    // The player's store leaves the live session before it ends, so the watched round never sees it.
    saved_ = runner_->session().takeStore();
    build(std::move(r), nullptr);
    return true;
}

void Play::leaveWatch() {
    if (!saved_) return;
    std::unique_ptr<PrefStore> store = std::move(saved_);
    stop();  // the watching session ends on its own store before the player's comes back
    build(std::nullopt, std::move(store));
}

}  // namespace tu::midend
