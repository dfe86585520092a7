// A round in a world of its own: the ways a round starts, and whether this world was built for one.
//
// A recorded session starts no round in place (Session::freshRounds): the control that starts one hands over
// how it started it and the values that outlive a round, and the session builds the main scene afresh and
// starts the round there. The start-up's one-time work (the services started, the reminder scheduled, the sound
// switches read, the menu's opening) happened in the session's first world and is not done again.
//
// The shell knows only the ways and the flags; what the world hands over and how the new world is built belong
// to whoever composes the game's world (scenes/fresh_round.h), which installs its carrier at start-up.
#pragma once

#include <cstdint>

#include "platform/session.h"

enum class RoundStart : int32_t {
    Menu = 1,         // the menu's start without its curtain
    MenuCurtain = 2,  // the menu's PLAY, behind its curtain
    LoseCurtain = 3,  // the lose popup's PLAY AGAIN, behind its curtain
    PauseReplay = 4,  // the pause popup's replay
};

namespace FreshRound {
/// The carried value that says how the round starts (a RoundStart).
constexpr const char* kHow = "round.start";
/// Adds to `carry` the values the world before a round hands over to the round's own.
using Carrier = void (*)(tu::Carry& carry);
/// Installed once by the game's composition, before the first session.
void setCarrier(Carrier carrier);

/// True when the round starts in a world of its own: the caller starts nothing (its world is about to go).
bool defer(RoundStart how);
/// This world was built at a round's start.
bool began();
/// Forgets began() (a new session's statics).
void reset();

/// For the world's builder: this world is one built at a round's start.
void markBuilt();
/// For the world's builder: while on, the round is being started in this world, in place (defer() declines).
void setStarting(bool on);
}  // namespace FreshRound
