// The web game's replays: what the menu offers, a replay being watched, records the page read, and the
// interrupted round resumed.
#include "frontends/web/web_replays.h"

#include <emscripten.h>

#include <cstring>

#include "frontends/sim/verify.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/replay_store.h"
#include "frontends/midend/questions.h"
#include "platform/session.h"

// clang-format off
// Opens the browser's file picker; must run inside the tap that asked (browsers open it only for a gesture).
EM_JS(void, tu_page_pick_replay, (), { TierupWeb.pickReplay(); });
// clang-format on

namespace tu::web {

namespace {
constexpr double kRefusalSeconds = 6;  // how long a refused replay's message shows
constexpr const char* kRefusalTitle = "Cannot watch this replay";
}  // namespace

void WebReplays::refuse(const std::string& why, double now) {
    refusal_ = why;
    refusalUntil_ = now + kRefusalSeconds;
    logWarning("replay refused: " + why);
}

void WebReplays::offer(const uint8_t* data, size_t size, const std::string& error, double now) {
    if (!error.empty()) return refuse(error, now);
    std::string why;
    std::optional<Replay> r = decodeReplay(data, size, why);
    if (!r) return refuse("it is not a replay of this game: " + why, now);
    offer(std::move(*r), "file");
}

void WebReplays::offer(Replay r, std::string source) {
    offered_ = std::move(r);
    offeredSource_ = std::move(source);
}

bool WebReplays::beforeFrame(double now) {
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

void WebReplays::addActions(draw::Overlay& o) {
    if (watching()) {
        draw::addWatchingActions(o, play_.loop(), [this] { leaveAsked_ = true; });
        return;
    }
    // Not under the curtain either (the start, a switch of screens): there is nothing to tap yet.
    if (!midend::keptRoundsOffered()) return;
    draw::addWatchActions(o, prefs(), [this](const char* key) { askedKey_ = key; });
    if (!o.actionsAtTop)  // the menu, whatever state the last round left
        o.actions.push_back({"open a replay file", [] { tu_page_pick_replay(); }});
}

bool WebReplays::key(const char* key) {
    return watching() && std::strlen(key) == 1 && draw::watchKey(play_.loop(), key[0]);
}

std::string WebReplays::notice(double now, std::string* text) const {
    if (now >= refusalUntil_) return "";
    if (text) *text = refusal_;
    return kRefusalTitle;
}

void WebReplays::roundEnded(const Replay& r) {
    // The hash is the page's own, of its state at the tick the round ended, as the record was closed.
    lastRound_ = {{"score", r.header.score},
                  {"tier", r.header.tier},
                  {"frames", r.header.frames},
                  {"hash", sim::hashText(sim::stateHash())},
                  {"end", int(r.header.end)}};
}

void WebReplays::addState(nlohmann::json& s) {
    if (watching() && s.contains("watch")) s["watch"]["source"] = source_;
    s["page"]["lastRound"] = lastRound_;
    s["page"]["resumed"] = resumed_;
    s["page"]["replayRefused"] = refusal_;
}

}  // namespace tu::web
