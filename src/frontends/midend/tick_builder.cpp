// Tick inputs from pointer gestures.
#include "frontends/midend/tick_builder.h"

namespace tu::midend {

// Remembers the pointer's last position and whether it is held, and starts each tick from idle(),
// which copies both. Methods that change them do so before that copy, while down, up and Back are
// set on the returned tick alone and do not carry over.
tu::TickInput TickBuilder::idle() const {
    tu::TickInput t;
    t.pointer = pointer_;
    t.pointerHeld = held_;
    return t;
}

tu::TickInput TickBuilder::press(tu::Vec2 p) {
    pointer_ = p;
    held_ = true;
    tu::TickInput t = idle();
    t.pointerDown = true;
    return t;
}

tu::TickInput TickBuilder::move(tu::Vec2 p) {
    pointer_ = p;
    return idle();
}

tu::TickInput TickBuilder::release() {
    held_ = false;
    tu::TickInput t = idle();
    t.pointerUp = true;
    return t;
}

tu::TickInput TickBuilder::back() const {
    tu::TickInput t = idle();
    t.back = true;
    return t;
}

std::vector<tu::TickInput> TickBuilder::drag(tu::Vec2 to, int ticks) {
    std::vector<tu::TickInput> out;
    // Saved first because move() overwrites pointer_. From x = 0 to 10 in 4 ticks gives 2.5, 5,
    // 7.5 and then `to` itself, free of rounding.
    tu::Vec2 from = pointer_;
    for (int i = 1; i <= ticks; ++i) {
        float k = float(i) / float(ticks);
        out.push_back(move(i == ticks ? to : tu::Vec2{from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k}));
    }
    // With no ticks to return, the pointer still ends at `to`.
    if (ticks <= 0) pointer_ = to;
    return out;
}

tu::TickInput TickBuilder::from(bool down, bool held, bool up, tu::Vec2 p, bool back) {
    pointer_ = p;
    held_ = held;
    tu::TickInput t = idle();
    t.pointerDown = down;
    t.pointerUp = up;
    t.back = back;
    return t;
}

}  // namespace tu::midend
