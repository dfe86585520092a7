// A round's fresh world, built where the game's world is composed: the values the world before it hands over,
// and the main scene built again with them and the round started in it.
#pragma once

#include <string>

#include "platform/session.h"

namespace scenes {
/// The values that outlive a round and are not in the store (installed as FreshRound's carrier).
void carryRound(tu::Carry& carry);
/// The main scene built afresh with the session's carried values, and the carried round started in it.
bool buildFreshRound(std::string& why);
}  // namespace scenes
