// The shared board's game services as a front end's state dump shows them under "server" (never the token).
#include "frontends/midend/server_state.h"

namespace tu::midend {

namespace {

// Builds the JSON picture of the game services: serverState() reads them through a const reference
// and nests the values under fixed keys, and entriesJson() turns each of the three boards into an
// array of rows in the list's own order. Nothing is kept between calls, so each dump is read
// afresh.
nlohmann::json entriesJson(const std::vector<tu::ServerGameServices::Entry>& entries) {
    // Made an array explicitly because a default json is null: a board without entries shows as
    // [], not null.
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : entries)
        a.push_back({{"rank", e.rank},
                     {"entry", e.entry},
                     {"player", e.player},
                     {"name", e.name},
                     {"score", e.score},
                     {"tier", e.tier}});
    return a;
}

}  // namespace

nlohmann::json serverState(const tu::ServerGameServices& g) {
    nlohmann::json results = nlohmann::json::array();
    for (const auto& r : g.results())
        results.push_back({{"round", r.round},
                           {"claimed", r.claimed},
                           {"status", r.status},
                           {"score", r.score},
                           {"entry", r.entry},
                           {"reason", r.reason}});
    const auto& b = g.boards();
    // Only the length of the fetched replay is shown, and 0 stands both for none fetched and for
    // an empty one.
    return {{"signedIn", g.signedIn()},
            {"player", g.playerId()},
            {"name", g.playerName()},
            {"outbox", g.outboxSize()},
            {"results", results},
            {"boards",
             {{"alltime", entriesJson(b.alltime)},
              {"daily", entriesJson(b.daily)},
              {"around", entriesJson(b.around)},
              {"rank", b.rank}}},
            {"watch", {{"entry", g.fetchedEntry()}, {"bytes", g.fetchedReplay() ? g.fetchedReplay()->size() : 0}}}};
}

}  // namespace tu::midend
