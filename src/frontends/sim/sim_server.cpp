// The headless runner against a score server: set-up, the dump's "server" part and the board screen's commands.
#include "frontends/sim/sim_server.h"

#include "platform/services.h"
#include "platform/system.h"

namespace sim {

std::unique_ptr<ServerLink> connectServer(const std::string& url, Runner::Config& cfg, std::string& why) {
    std::optional<LoopbackHttp> http = LoopbackHttp::fromUrl(url, why);
    if (!http) return nullptr;
    auto link = std::make_unique<ServerLink>(std::move(*http), tu::System::setting("PLAYER_NAME", "Player"));
    tu::setGameServices(&link->games);
    cfg.scriptedServices = false;  // the other services stay the scripted ones, the game services are the server's
    tu::ServerGameServices* games = &link->games;
    auto before = cfg.roundEnded;
    cfg.roundEnded = [games, before](const tu::Replay& r) {
        if (before) before(r);
        games->roundRecorded(r);
    };
    return link;
}

namespace {

nlohmann::json entriesJson(const std::vector<tu::ServerGameServices::Entry>& entries) {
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

void attachServer(Runner& runner, ServerLink& link) {
    auto before = runner.extendState;
    tu::ServerGameServices* games = &link.games;
    runner.extendState = [games, before](nlohmann::json& s) {
        if (before) before(s);
        s["server"] = serverState(*games);
    };
    runner.extraCommand = [games](const std::vector<std::string>& t,
                                  std::string& why) -> std::optional<Runner::Result> {
        if (t.empty() || t[0] != "server") return std::nullopt;
        if (t.size() == 2 && t[1] == "boards") {
            games->refreshBoards();
            return Runner::Ok;
        }
        if (t.size() == 3 && t[1] == "watch") {
            char* end = nullptr;
            long long entry = std::strtoll(t[2].c_str(), &end, 10);
            if (end && *end == '\0' && entry > 0) {
                games->fetchReplay(entry);
                return Runner::Ok;
            }
        }
        why = "server takes `boards` or `watch ENTRY`";
        return Runner::ScriptError;
    };
}

}  // namespace sim
