// The dump's common parts: the screen, the controls, the shared board and a replay being watched.
#include "frontends/midend/dump_parts.h"

#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/kept_rounds.h"
#include "frontends/midend/server_state.h"
#include "frontends/midend/session_hooks.h"
#include "services/server_game_services.h"

namespace tu::midend {

namespace {
// Turns a target's two corners into left, top, width and height. With left 10 and unit 2, x0 = 5
// and x1 = 8 give a left of 20 and a width of 6: the offset moves the corner but not the size.
nlohmann::json rectOf(const draw::SceneDrawer::Target& t, const DumpFrame& f) {
    return {f.left + t.x0 * f.unit, f.top + t.y0 * f.unit, (t.x1 - t.x0) * f.unit, (t.y1 - t.y0) * f.unit};
}
}  // namespace

// Only the origin takes the frame's offset; size and scale are lengths and are just multiplied by
// the unit. The pixel ratio is reported, not applied.
nlohmann::json screenPart(const draw::SceneDrawer& drawer, const DumpFrame& f) {
    const draw::View& v = drawer.view();
    return {{"size", {v.width * f.unit, v.height * f.unit}},
            {"origin", {f.left + v.originX * f.unit, f.top + v.originY * f.unit}},
            {"scale", v.scale * f.unit},
            {"pixelRatio", f.pixelRatio}};
}

// Drawn controls and action targets share one object keyed by name, so an action with the same
// name as a control replaces its rectangle.
nlohmann::json controlsPart(const draw::SceneDrawer& drawer, const DrawnLast& drawn, const DumpFrame& f) {
    nlohmann::json controls = nlohmann::json::object();
    for (const draw::ControlRect& r : draw::shownControls(drawer.view()))
        controls[r.name] = {f.left + r.x * f.unit, f.top + r.y * f.unit, r.w * f.unit, r.h * f.unit};
    // A target carries only an index into the names in drawn, so both must describe the same
    // drawing. An index outside the list is skipped.
    for (const draw::SceneDrawer::Target& t : drawer.targets())
        if (t.kind == draw::HitKind::Action && t.index >= 0 && size_t(t.index) < drawn.actions.size())
            controls[drawn.actions[size_t(t.index)]] = rectOf(t, f);
    return controls;
}

// Extends the object from serverState rather than nesting it, so the keys set below replace any of
// the same name there.
nlohmann::json serverPart(const ServerGameServices& games, const draw::SceneDrawer& drawer, const DrawnLast& drawn,
                          const DumpFrame& f) {
    nlohmann::json s = serverState(games);
    nlohmann::json watch = nlohmann::json::array();
    // Each watch target is paired with the text of its board line through the index, under the
    // same bounds check.
    for (const draw::SceneDrawer::Target& t : drawer.targets())
        if (t.kind == draw::HitKind::BoardWatch && t.index >= 0 && size_t(t.index) < drawn.boardLines.size())
            watch.push_back({{"line", drawn.boardLines[size_t(t.index)]}, {"rect", rectOf(t, f)}});
    s["roundInHand"] = games.roundInHand(false);
    s["boardShown"] = games.leaderboardShown();
    s["lines"] = drawn.boardLines;
    s["boardWatch"] = watch;
    return s;
}

// Needs a play that has started and is watching, which addCommonParts checks before calling.
nlohmann::json watchPart(Play& play) {
    TickLoop& loop = play.loop();
    nlohmann::json w = {
        {"speed", loop.speed()}, {"over", loop.watchOver()}, {"ticks", loop.ticks()}, {"kept", play.watchingKept()}};
    // Once a replay has played to its end nothing more runs: its state is the one the record came to.
    if (loop.watchOver()) w["hash"] = hashText(stateHash());
    return w;
}

// The server and watch keys are absent, not null, when they do not apply.
void addCommonParts(nlohmann::json& s, const draw::SceneDrawer& drawer, const DrawnLast& drawn, const DumpFrame& f,
                    const ServerGameServices* games, Play* play) {
    s["screen"] = screenPart(drawer, f);
    s["controls"] = controlsPart(drawer, drawn, f);
    if (games) s["server"] = serverPart(*games, drawer, drawn, f);
    // The order matters: the runner is asked only once a play exists and has started.
    if (play && play->started() && play->runner().watching()) s["watch"] = watchPart(*play);
}

}  // namespace tu::midend
