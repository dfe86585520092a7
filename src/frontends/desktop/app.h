// The desktop game: window, renderer, input, lifecycle, frame pacing, and the platform services it installs.
//
// Model. One App per process, made by main(). The window comes first (a player sees it at once), then the
// preference store, audio, services and the main scene. Each frame: services deliver, the pointer and back
// key reach the runtime, the runtime runs one frame of the measured real time, and the scene is drawn, but
// only presented when the picture differs from the one on screen (the drawing is hashed first), so a screen
// that stands still costs almost nothing. Frames are paced at 60 per second by vsync where the renderer
// really waits for it and by sleeping in the event wait otherwise; never by spinning. While the window is
// minimised the game is paused and no frames run.
#pragma once

#include "frontends/desktop/options.h"

namespace tu::desktop {

/// Runs the game until the window closes (or the screenshot is taken). The process exit status: 0, or 1
/// when the window or the renderer cannot be made.
int runApp(const Options& options);

}  // namespace tu::desktop
