// The parts of the game's state dump that every front end writes the same way: "screen", "controls", "server"
// and "watch", with the same keys on the desktop and on the web.
//
// Coordinates are in the front end's own units: output pixels on the desktop, the page's CSS pixels on the web.
// A DumpFrame says how they relate to the drawing's output pixels (unit = dump units per output pixel, from the
// page's offset), so a test reads a control's rectangle and taps its centre the same way on both.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tu {
class ServerGameServices;
}
namespace tu::draw {
class SceneDrawer;
}  // namespace tu::draw

namespace tu::midend {

class Play;

struct DumpFrame {
    double unit = 1;           // dump units per output pixel (1 / the page's device pixel ratio)
    double left = 0, top = 0;  // where the drawing's (0, 0) is, in dump units
    double pixelRatio = 1;     // output pixels per dump unit
};

/// What the front end drew last over the game, by the drawer's target index: its own controls' labels and the
/// board screen's lines.
struct DrawnLast {
    std::vector<std::string> actions;
    std::vector<std::string> boardLines;
};

/// "screen": {size, origin, scale, pixelRatio}; world (x, y) is at (origin.x + scale·x, origin.y − scale·y).
nlohmann::json screenPart(const draw::SceneDrawer& drawer, const DumpFrame& f);
/// "controls": every shown control of the scene by its name, and the front end's own by their labels, as
/// [left, top, width, height].
nlohmann::json controlsPart(const draw::SceneDrawer& drawer, const DrawnLast& drawn, const DumpFrame& f);
/// "server": the shared board's services (sign-in, outbox, results, boards), whether a round is in hand and the
/// board screen is shown, its lines as drawn last and each entry's "watch" control ("boardWatch": [{line, rect}]).
nlohmann::json serverPart(const ServerGameServices& games, const draw::SceneDrawer& drawer, const DrawnLast& drawn,
                          const DumpFrame& f);
/// "watch" while a replay is watched: {speed, over, ticks, kept}, and the state's hash once it has played out (the
/// game core adds what is watched, "source").
nlohmann::json watchPart(Play& play);

/// Adds screen, controls, server (with `games`) and watch (while watching) to `s`.
void addCommonParts(nlohmann::json& s, const draw::SceneDrawer& drawer, const DrawnLast& drawn, const DumpFrame& f,
                    const ServerGameServices* games, Play* play);

}  // namespace tu::midend
