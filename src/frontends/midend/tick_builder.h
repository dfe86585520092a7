// The one builder of tick inputs: a pointer that goes down, moves, drags and goes up, the Back key and idle
// ticks, as the runner's commands, the tests and the front ends' pointer routing express them.
#pragma once

#include <vector>

#include "platform/session.h"

namespace tu::midend {

class TickBuilder {
public:
    /// A tick with the pointer as it is (held stays held).
    tu::TickInput idle() const;
    /// The pointer goes down at p this tick.
    tu::TickInput press(tu::Vec2 p);
    /// The pointer is at p this tick (held when it was).
    tu::TickInput move(tu::Vec2 p);
    /// The pointer goes up where it is this tick.
    tu::TickInput release();
    /// The Back key goes down this tick.
    tu::TickInput back() const;
    /// A straight line from where the pointer is to `to` over `ticks` ticks (the last one at `to`).
    std::vector<tu::TickInput> drag(tu::Vec2 to, int ticks);
    /// Takes a front end's raw pointer state for this tick (a router's output).
    tu::TickInput from(bool down, bool held, bool up, tu::Vec2 p, bool back);

    tu::Vec2 pointer() const { return pointer_; }
    bool held() const { return held_; }

private:
    tu::Vec2 pointer_{0, 0};
    bool held_ = false;
};

}  // namespace tu::midend
