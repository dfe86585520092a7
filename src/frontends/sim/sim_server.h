// The headless runner against a score server (`tierup-sim --server URL`): the shared board's game services over
// the loopback client, their state in the dump under "server", and the `server …` commands of the board screen.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "frontends/midend/runner.h"
#include "frontends/midend/server_state.h"
#include "frontends/sim/loopback_http.h"
#include "services/server_game_services.h"

namespace sim {

struct ServerLink {
    LoopbackHttp http;
    tu::ServerGameServices games;
    ServerLink(LoopbackHttp h, const std::string& name) : http(std::move(h)), games(http, name) {}
};

/// Installs the shared board's game services for a runner about to be built with `cfg`; null with why when
/// `url` is not a server's address.
std::unique_ptr<ServerLink> connectServer(const std::string& url, tu::midend::Runner::Config& cfg, std::string& why);
/// Adds "server" to the runner's dump and the `server boards` and `server watch ENTRY` commands.
void attachServer(tu::midend::Runner& runner, ServerLink& link);

}  // namespace sim
