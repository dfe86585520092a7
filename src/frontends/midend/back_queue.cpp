// Back presses queued and handed out before frames, as the one Back table says.
#include "frontends/midend/back_queue.h"

#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/tick_loop.h"
#include "platform/widgets.h"

namespace tu::midend {

namespace {

// A tap in the middle of the control: what the player would have pressed, behind the same guards, and recorded as
// that tap. False when the control is not drawn (yet) or something covers it.
bool tapControl(const draw::SceneDrawer& drawer, TickLoop& loop, const char* control) {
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

BackDo BackQueue::deliver(const draw::SceneDrawer& drawer, TickLoop& loop, const BackScreens& open) {
    if (pending_ == 0) return BackDo::Nothing;
    BackStep step = backStep(front_, open);
    if (applyServiceStep(step, open)) {
        --pending_;
        return BackDo::Nothing;
    }
    switch (step.what) {
        case BackDo::LeaveReplay:
        case BackDo::CloseGame:
            --pending_;
            return step.what;
        case BackDo::Control:
            // kept for when the screen takes taps (a popup still moving in says no through its canTap flag)
            if (backControlReady(step.control) && tapControl(drawer, loop, step.control)) --pending_;
            return BackDo::Nothing;
        case BackDo::GameBack:
            loop.back();
            --pending_;
            return BackDo::Nothing;
        case BackDo::Leave:
        case BackDo::Nothing:
            pending_ = 0;  // nothing is open: a key press on the menu has nothing to do
            return BackDo::Nothing;
        default:
            return BackDo::Nothing;  // held until one of the rows applies
    }
}

bool BackQueue::wanted(const BackScreens& open) const { return pending_ > 0 || backWanted(front_, open); }

}  // namespace tu::midend
