// Where the web game's Back goes: closing cards, panels and popups, pausing a round, or queueing the press.
#include "frontends/web/back_router.h"

#include "frontends/draw/scene_drawer.h"
#include "frontends/draw/tick_loop.h"
#include "frontends/midend/back_table.h"
#include "platform/widgets.h"

namespace tu::web {

namespace {

// A tap in the middle of the control: what the player would have pressed, behind the same guards, and
// recorded as that tap. False when the control is not drawn (yet).
bool clickAt(const draw::SceneDrawer& drawer, draw::TickLoop& loop, const char* control) {
    for (const draw::ControlRect& r : draw::shownControls(drawer.view())) {
        if (r.name != control) continue;
        draw::Hit hit = drawer.pick(r.x + r.w / 2, r.y + r.h / 2);
        if (hit.kind != draw::HitKind::Control) return false;
        if (Button* b = hit.button.get()) {
            loop.control(b);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

void BackRouter::deliver(const draw::SceneDrawer& drawer, draw::TickLoop& loop, const midend::BackScreens& open) {
    if (pending_ == 0) return;
    midend::BackStep step = midend::backStep(midend::Front::Web, open);
    if (midend::applyServiceStep(step, open)) {
        --pending_;
        return;
    }
    switch (step.what) {
        case midend::BackDo::Control:
            // kept for when the screen takes taps (a popup still moving in says no through its canTap flag)
            if (midend::backControlReady(step.control) && clickAt(drawer, loop, step.control)) --pending_;
            return;
        case midend::BackDo::GameBack:
            loop.back();
            --pending_;
            return;
        case midend::BackDo::Leave:
        case midend::BackDo::Nothing:
            pending_ = 0;  // nothing is open: a key press on the menu has nothing to do
            return;
        default:
            return;  // held until one of the rows applies (a replay's own Back is taken before the frame)
    }
}

bool BackRouter::wanted(const midend::BackScreens& open) const {
    if (pending_ > 0) return true;
    return midend::backWanted(midend::Front::Web, open);
}

}  // namespace tu::web
