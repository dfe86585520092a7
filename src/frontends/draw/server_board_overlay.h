// The board screen of the shared board: the all-time board, the player's rank, today's board and what became of
// the player's last round, drawn in the high-score panel.
#pragma once

#include "frontends/draw/scene_drawer.h"

namespace tu {
class ServerGameServices;
}

namespace tu::draw {

/// The panel's lines while the menu's leaderboard control has it open.
void addServerBoardOverlay(Overlay& o, ServerGameServices& games);

}  // namespace tu::draw
