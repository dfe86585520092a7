// What the Escape (or back) key does in a front end before it becomes the game's own back key.
//
// A desktop player expects Escape to close what is open over the game and to undo a pause. The front end
// asks openPanelClose() first; only when nothing is open does it hand the key to the game (the tick's back
// key, which pauses a running round). The wheel, the settings panel and the pause popup are closed through
// their own controls' operations, sent to the session as that operation's call, so the game sees exactly what
// a tap on their close control does and the round's record holds it.
#pragma once

namespace tu::draw {

/// The operation (`Class.Operation`) that closes the topmost open panel of the main scene: the daily wheel,
/// else the settings panel, else (while paused) the pause popup, which resumes the round; null when none is open.
const char* openPanelClose();

}  // namespace tu::draw
