// What the Escape (or back) key does in a front end before it becomes the game's own back key.
//
// A desktop player expects Escape to close what is open over the game and to undo a pause. The front end
// asks closeOpenPanel() first; only when nothing was open does it hand the key to the game (tu::Input's
// backDown, which pauses a running round). The wheel, the settings panel and the pause popup are closed
// through their own controls' operations, so the game sees exactly what a tap on their close control does.
#pragma once

namespace tu::draw {

/// Closes the topmost open panel of the main scene: the daily wheel, else the settings panel, else (while
/// paused) the pause popup, which resumes the round. True when something was closed.
bool closeOpenPanel();

}  // namespace tu::draw
