// A round in a world of its own: the ways a round starts, what the world before it hands over, and the main scene
// built again at a round's start.
//
// A recorded session starts no round in place (Session::freshRounds): the control that starts one hands over
// how it started it and the values that outlive a round, and the session builds the main scene afresh and
// starts the round there. The start-up's one-time work (the services started, the reminder scheduled, the sound
// switches read, the menu's opening) happened in the session's first world and is not done again.
#pragma once

#include <cstdint>
#include <string>

enum class RoundStart : int32_t {
    Menu = 1,         // the menu's start without its curtain
    MenuCurtain = 2,  // the menu's PLAY, behind its curtain
    LoseCurtain = 3,  // the lose popup's PLAY AGAIN, behind its curtain
    PauseReplay = 4,  // the pause popup's replay
};

namespace FreshRound {
/// True when the round starts in a world of its own: the caller starts nothing (its world is about to go).
bool defer(RoundStart how);
/// This world was built at a round's start.
bool began();
/// The main scene built afresh with the carried values, and the carried round started in it.
bool build(std::string& why);
/// Forgets began() (a new session's statics).
void reset();
}  // namespace FreshRound
