// The board screen of the shared board: the all-time board, the player's rank, today's board and what became of
// the player's last round, drawn in the high-score panel, with "watch" on each entry.
#pragma once

#include <cstdint>
#include <functional>

#include "frontends/draw/scene_drawer.h"
#include "platform/replay.h"

namespace tu {
class ServerGameServices;
}

namespace tu::draw {

/// The front end's replay player, the one hook behind the board's "watch": plays `record` (entry `entry`'s
/// replay, fetched from the server and read) in the window the way the menu's "watch last round" plays a kept
/// round: 1x, 2x, 4x, pause, leaving for the menu at any time, the saved game untouched. It is called on the main
/// thread in the tick the replay arrives, which may be inside a frame of the game: a front end switches to the
/// player between frames, never from inside the call. The board closes when the hook is called.
using WatchEntry = std::function<void(int64_t entry, Replay record)>;

/// The panel's lines while the menu's leaderboard control has it open. Without `watch`, an entry's "watch" only
/// fetches its replay into the store.
void addServerBoardOverlay(Overlay& o, ServerGameServices& games, WatchEntry watch = nullptr);

}  // namespace tu::draw
