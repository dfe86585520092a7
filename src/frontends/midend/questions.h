// What a front end may ask about the game without reading its controllers: the few facts the window or the page
// needs to draw its own controls, stress the board and decide where a press goes.
//
// Every answer is read from the game's state as the last frame left it; none changes anything. The front ends
// (desktop, web, the shared drawing code) ask here, so they never reach the game's controllers themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/object.h"

namespace tu::midend {

/// The index of the game's main scene, which a live game loads at its start.
int mainSceneIndex();

/// Whether the kept rounds may be offered for watching now: the lose popup shows, or the menu shows with no round
/// in play and neither its wheel nor its settings panel open, and no curtain covers the screen.
bool keptRoundsOffered();
/// Whether the lose popup is on screen (its offers are drawn at the top, clear of the popup's own controls).
bool losePopupShown();
/// Whether the curtain (a start, a switch of screens) covers most of the screen: nothing can be tapped yet.
bool curtainDown();

/// Whether a round that was just resumed should get the pause popup: it is in play or waiting for its line.
bool resumedRoundWantsPause();

/// The running round's score; 0 without a board.
int32_t roundScore();
/// Whether there is a board whose score roundScore() reads.
bool hasBoard();

/// The block (or the tutorial's tile) the player holds, for a drag that is in progress; null when none.
Object* heldBlock();
/// While the round's next line would end it (a block standing in the top row): those blocks and the next-line
/// control; empty otherwise.
std::vector<Object*> dangerObjects();

}  // namespace tu::midend
