// The front end's row of controls and a replay's mark.
#include "frontends/draw/replay_bar.h"

#include <algorithm>
#include <string>
#include <vector>

#include "frontends/draw/scene_pictures.h"

namespace tu::draw {

void drawActions(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    if (o.actions.empty()) return;
    int W = 0, H = 0;
    c.size(W, H);
    const float s = v.scale, gap = 0.1f * s, pad = 0.32f * s;
    const float px = std::max(typeSize(0.28f * s), drawer.minText());
    const float h = std::max(0.8f * s, drawer.minTarget());
    const float least = std::max(h, 0.8f * s);  // a pill is at least a finger wide
    // Each pill as wide as its label, at least a finger wide; a row wider than the view is narrowed as a
    // whole, never below a finger, by shrinking the air around the labels.
    std::vector<float> w;
    float total = gap * float(o.actions.size() - 1), room = v.viewWidth() - 2 * gap;
    for (const Overlay::Action& a : o.actions) {
        w.push_back(std::max(drawer.textWidth(c, a.label, px, true) + pad, least));
        total += w.back();
    }
    if (total > room) {
        float slack = 0;
        for (float x : w) slack += x - least;
        float cut = std::min(slack, total - room);
        for (float& x : w) x -= slack > 0 ? cut * (x - least) / slack : 0;
        total -= cut;
    }
    float y = 0;
    const float bandAbove = v.top();
    if ((o.replay || o.actionsAtTop) && bandAbove >= h + 0.2f * s) {
        y = bandAbove - h - std::min(0.15f * s, (bandAbove - h) / 2);  // in the band above the view
    } else if (o.replay) {
        y = v.top() + v.viewHeight() - 0.05f * s - h;  // the banner's strip, under the power-ups' price badges
    } else if (o.actionsAtTop) {
        y = v.top() + 0.05f * s;  // over the lose popup's dimmed header, above the menu's BEST
    } else {
        y = v.top() + v.viewHeight() - 2.35f * s - h;  // in the menu, between its last row of controls and the sign-in
    }
    float x = v.originX - total / 2;
    for (size_t i = 0; i < o.actions.size(); x += w[i] + gap, ++i) {
        const Color face = o.actions[i].chosen ? Color{0.96f, 0.69f, 0.25f, 0.95f} : Color{0.96f, 0.96f, 0.98f, 0.95f};
        float ph = std::min(h, 0.8f * s), py = y + (h - ph) / 2;
        c.fillRoundRect(x, py, w[i], ph, ph / 2, face);
        const std::string& label = o.actions[i].label;
        float size = px, tw = drawer.textWidth(c, label, px, true);
        if (tw > w[i] - 0.2f * s && tw > 0) size = std::max(px * 0.96f, px * (w[i] - 0.2f * s) / tw);
        c.text(label, x + w[i] / 2, y + h / 2, size, kInk, Align::Center, true);
        drawer.addTarget({x, y, x + w[i], y + h, HitKind::Action, {}, {}, int(i)});
    }
}

void drawReplayMark(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    if (!o.replay) return;
    const float s = v.scale, w = 1.25f * s, h = 0.9f * s, x = v.left() + 0.08f * s, y = v.top() + 0.08f * s;
    c.fillRoundRect(x, y, w, h, 0.14f * s, rgb(0.86f, 0.16f, 0.2f, 0.96f));
    const std::string state = o.replaySpeed > 0 ? std::to_string(o.replaySpeed) + "\u00d7" : std::string("PAUSED");
    const float big = std::max(typeSize(0.3f * s), drawer.minText() * 1.04f);
    const float small = std::max(typeSize(0.26f * s), drawer.minText());
    auto fit = [&](const std::string& t, float px) {
        float tw = drawer.textWidth(c, t, px, true), room = w - 0.12f * s;
        return tw > room && tw > 0 ? std::max(px * room / tw, small * 0.96f) : px;
    };
    c.text("REPLAY", x + w / 2, y + h * 0.33f, fit("REPLAY", big), kWhite, Align::Center, true);
    c.text(state, x + w / 2, y + h * 0.72f, fit(state, small), rgb(1, 0.9f, 0.9f), Align::Center, true);
    drawer.addTarget({x, y, x + w, y + h, HitKind::Blocked, {}, {}});  // the dead pause control under it
}

}  // namespace tu::draw
