// The headless runner against a score server: set-up, the dump's "server" part and the board screen's commands.
#include "frontends/sim/sim_server.h"

#include "frontends/midend/server_state.h"
#include "platform/services.h"
#include "platform/system.h"

namespace sim {

using tu::midend::Runner;

// Puts a score server behind the game services and opens it to scripts. connectServer edits the
// Config before a runner is built from it, and attachServer then hooks the finished runner. The
// callbacks of both hold a raw pointer to link.games, so the ServerLink must outlive their use.
// Earlier roundEnded and extendState hooks are kept and run first, whereas extraCommand is
// replaced.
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

void attachServer(Runner& runner, ServerLink& link) {
    auto before = runner.extendState;
    tu::ServerGameServices* games = &link.games;
    runner.extendState = [games, before](nlohmann::json& s) {
        if (before) before(s);
        s["server"] = tu::midend::serverState(*games);
    };
    runner.extraCommand = [games](const std::vector<std::string>& t,
                                  std::string& why) -> std::optional<Runner::Result> {
        // An empty result marks the command as not handled here, unlike a malformed `server` line,
        // which is a ScriptError.
        if (t.empty() || t[0] != "server") return std::nullopt;
        if (t.size() == 2 && t[1] == "boards") {
            games->refreshBoards();
            return Runner::Ok;
        }
        if (t.size() == 3 && t[1] == "watch") {
            char* end = nullptr;
            long long entry = std::strtoll(t[2].c_str(), &end, 10);
            // The whole word must be a positive number: "7" is fetched, while "7x", "0" and "-3"
            // fall through to the usage error.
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
