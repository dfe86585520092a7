// The front end's own row of controls over the game: the kept rounds' "watch" pills on the menu and the lose
// popup, and a watched replay's bar with its "REPLAY" mark.
#pragma once

#include "frontends/draw/canvas.h"
#include "frontends/draw/scene_drawer.h"

namespace tu::draw {

/// Draws the overlay's actions as a row of pills and makes each a target at least the drawer's least hit
/// size. The kept rounds' row sits low in the menu; over the lose popup it goes along the top, above the
/// menu's BEST. A replay's row, and the lose popup's, go into the band above the view when the output has one
/// tall enough (a tall phone); else a replay's goes into the strip at the bottom of the view that the banner
/// takes in play (no banner shows in a replay): never over the round's counters or its board.
void drawActions(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer);

/// A replay's mark: "REPLAY" with the speed, or "PAUSED", over the round's own pause control (which does
/// nothing in a replay) in the top left corner of the view.
void drawReplayMark(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer);

}  // namespace tu::draw
