// The shared board's game services as a front end's state dump shows them under "server".
#pragma once

#include <nlohmann/json.hpp>

#include "services/server_game_services.h"

namespace tu::midend {

/// The services' state as the dump shows it (never the token).
nlohmann::json serverState(const tu::ServerGameServices& games);

}  // namespace tu::midend
