// The web game: the same game core and scene drawer as the desktop, in a browser page.
//
// It brings the page's canvas, touch and mouse, the back button and Escape, visibility, sound, the
// localStorage store and the platform services.
//
// Model. One App per page, made by main() and never destroyed (the page's lifetime is the game's). start()
// installs the store, audio and services, loads the main scene and draws the first frame at once. Then the
// browser calls tick() before each repaint: services deliver, pointer and back key reach the runtime, one
// frame runs with the measured real time (at most 60 game frames a second, steps capped at 0.1 s after a
// stall), and the scene is drawn, but replayed onto the canvas only when the picture changed. A hidden page
// is the application losing focus and pausing (the store is flushed then); shown again, it resumes and
// regains focus. The test hooks dump() and run() reach the scenario runner (frontends/midend/runner.h).
//
// Query options of the page: `?seed=N` seeds the game's random generator (default: random);
// `?services=scripted` installs the runner's scripted services instead of the local ones, so that the
// runner's `ads` and `signin` commands drive them; `?replay=URL` watches the replay at URL (same origin only),
// and the interrupted round is then not resumed. Replays in the page: web_replays.h.
#pragma once

#include <string>

namespace tu::web {

struct PageOptions {
    bool scriptedServices = false;
    bool hasSeed = false;
    unsigned long long seed = 0;
    bool replayInAddress = false;  // `?replay=URL`: the page watches that record once it has it
    /// Reads `?seed=N&services=scripted&replay=URL` (unknown or unreadable options are ignored).
    static PageOptions fromQuery(const std::string& query);
};

/// Starts the game in the page and hands its frames to the browser's repaint loop.
void startApp(const PageOptions& options);

}  // namespace tu::web
