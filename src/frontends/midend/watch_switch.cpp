// Between the game in play and a replay: asked by a tap or a download, switched before the next frame.
#include "frontends/midend/watch_switch.h"

#include "frontends/midend/questions.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/replay_store.h"
#include "platform/session.h"

namespace tu::midend {

void WatchSwitch::ask(Replay r, std::string source) {
    offered_ = std::move(r);
    offeredSource_ = std::move(source);
}

void WatchSwitch::refuse(const std::string& why, double now) {
    refusal_ = why;
    refusalUntil_ = now + kRefusalSeconds;
    logWarning("replay refused: " + why);
}

bool WatchSwitch::beforeFrame(double now) {
    if (!askedKey_ && !leaveAsked_ && !offered_) return false;
    std::string why;
    if (leaveAsked_) {
        play_.leaveWatch();
        offered_.reset();  // a record that arrived while one played is not started over the menu it left for
    } else if (askedKey_) {
        if (play_.watchKept(askedKey_, why))
            source_ = askedKey_ == std::string(kBestRoundKey) ? "best" : "last";
        else
            refuse(why, now);
    } else if (play_.started() && play_.runner().session().roundView().inRound) {
        // A download that finished while the player started a round does not take the round away.
        refuse("a round is being played", now);
    } else {
        Replay r = std::move(*offered_);
        if (play_.watch(std::move(r), why))
            source_ = offeredSource_;
        else
            refuse(why, now);
    }
    askedKey_ = nullptr;
    leaveAsked_ = false;
    offered_.reset();
    play_.loop().resync();
    return true;
}

std::string WatchSwitch::notice(double now, std::string* text) const {
    if (now >= refusalUntil_) return "";
    if (text) *text = refusal_;
    return kRefusalTitle;
}

void WatchSwitch::addActions(draw::Overlay& o, const std::function<void()>& closeGame) {
    if (play_.started() && play_.runner().watching()) {
        if (play_.watchingKept()) {
            addWatchingActions(o, play_.loop(), [this] { askLeave(); });
        } else {  // the replay the game was opened for: leaving it closes the game, as Back does
            addWatchingActions(o, play_.loop(), closeGame);
            o.actions.back().label = "close";
        }
        return;
    }
    // Drawn in a script too; not under the curtain (the start, a switch of screens): there is nothing to tap yet.
    if (keptRoundsOffered()) addWatchActions(o, prefs(), [this](const char* key) { askKept(key); });
}

}  // namespace tu::midend
