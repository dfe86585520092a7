// The web game's replays: what the menu offers, a replay being watched, records the page read, and the
// interrupted round resumed.
#include "frontends/web/web_replays.h"

#include <emscripten.h>

#include <cstring>

#include "frontends/midend/questions.h"
#include "frontends/midend/session_hooks.h"
#include "platform/replay_store.h"

// clang-format off
// Opens the browser's file picker; must run inside the tap that asked (browsers open it only for a gesture).
EM_JS(void, tu_page_pick_replay, (), { TierupWeb.pickReplay(); });
// clang-format on

namespace tu::web {

void WebReplays::offer(const uint8_t* data, size_t size, const std::string& error, double now) {
    if (!error.empty()) return game_.watches().refuse(error, now);
    std::string why;
    std::optional<Replay> r = decodeReplay(data, size, why);
    if (!r) return game_.watches().refuse("it is not a replay of this game: " + why, now);
    offer(std::move(*r), "file");
}

void WebReplays::addActions(draw::Overlay& o) {
    // A page cannot close itself: every replay in it is watched from inside the game, and left for the menu.
    game_.watches().addActions(o, [this] { leave(); });
    if (!watching() && midend::keptRoundsOffered() && !o.actionsAtTop)  // the menu, whatever the last round left
        o.actions.push_back({"open a replay file", [] { tu_page_pick_replay(); }});
}

bool WebReplays::key(const char* key) {
    return watching() && std::strlen(key) == 1 && midend::watchKey(game_.loop(), key[0]);
}

void WebReplays::roundEnded(const Replay& r) {
    // The hash is the page's own, of its state at the tick the round ended, as the record was closed.
    lastRound_ = {{"score", r.header.score},
                  {"tier", r.header.tier},
                  {"frames", r.header.frames},
                  {"hash", midend::hashText(midend::stateHash())},
                  {"end", int(r.header.end)}};
}

void WebReplays::addState(nlohmann::json& s) {
    s["page"]["lastRound"] = lastRound_;
    s["page"]["resumed"] = resumed_;
    s["page"]["replayRefused"] = game_.watches().refusal();
}

}  // namespace tu::web
