// The benchmarks' scene set-ups: the main scene loaded in this process with a round under way, and the board states
// the frame benchmarks measure.
#pragma once

#include <memory>

#include "board/gameplay_control.h"
#include "frontends/midend/runner.h"

namespace bench {

/// A fresh runtime with the main scene loaded (in-memory preferences, past the tutorial) and a round started the
/// way the menu's play control starts it; the round is PLAYING when this returns. The runner stays usable for
/// script lines until the next call.
tu::midend::Runner& startRound();
GameplayControl& board();
/// Ends what startRound made (the runner, then the scene); every benchmark calls it before it returns, so nothing
/// of the game outlives the program's static objects.
void endRound();

/// Every one of the 48 cells holds a block at rest: no block has its own ID above or below it (the merge pass scans
/// all and merges none), six joined pairs, a coin on every fifth block. The timeline restarts, so a line is
/// 12 s of game time away.
void fillBoard();
/// A board for steady play: the bottom three rows filled the same way, no pairs or coins.
void fillLowerRows();
/// One frame with the pointer going down on cell (x, y), which selects its block.
void pressCell(int x, int y);
/// One frame with the pointer released where it is.
void releasePointer();
/// The pointer held at the k-th point of a small circle around cell (x, y), for the frame about to run.
void holdPointerNear(int x, int y, int k);
/// Effects on screen: four merge bursts, the flying coin and star, the toast.
void startEffects();
/// The merge pass is due in every frame from now on (it is otherwise due every 0.1 s of game time).
void mergePassEveryFrame();

}  // namespace bench
