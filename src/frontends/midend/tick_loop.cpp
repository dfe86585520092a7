// Whole ticks from real time, and the front ends' events as the session's.
#include "frontends/midend/tick_loop.h"

#include <cmath>
#include <cstdlib>

#include "frontends/midend/runner.h"
#include "frontends/midend/session_hooks.h"
#include "frontends/midend/tick_builder.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::midend {

namespace {
constexpr int64_t kClockDrift = 2;  // seconds the game's clock may trail the system's before it is set again
}

TickLoop::TickLoop(Runner& runner, Pointer pointer) : runner_(runner), pointer_(std::move(pointer)) {
    *pointer_.onControl = [this](Button* b, Toggle* t) {
        control(b ? static_cast<Component*>(b) : t);
        return true;
    };
}

TickLoop::~TickLoop() { *pointer_.onControl = nullptr; }

void TickLoop::event(TickEvent e) {
    if (runner_.watching()) return;
    TickInput in;
    in.frame = false;
    in.before.push_back(std::move(e));
    runner_.tick(in);
}

void TickLoop::focus(bool gained) { event({TickEvent::Focus, gained, {}, {}, 0, {}}); }
void TickLoop::pause(bool paused) { event({TickEvent::Pause, paused, {}, {}, 0, {}}); }
void TickLoop::load(int sceneIndex) { event({TickEvent::Load, false, {}, {}, sceneIndex, {}}); }

void TickLoop::control(Component* c) {
    if (runner_.watching()) return;
    std::string name = controlName(c);
    if (name.empty()) {
        // A control no name reaches cannot be recorded: it is clicked, and the round's record says so.
        runner_.recorder().spoil("a control without a name was tapped");
        if (auto* b = dynamic_cast<Button*>(c))
            b->click();
        else if (auto* t = dynamic_cast<Toggle*>(c))
            t->click();
        return;
    }
    event({TickEvent::Call, false, name, {}, 0, {}});
}

// A replay's ticks at the chosen speed; its events (taps, focus) run between them as they were recorded.
int TickLoop::advanceWatching(double realSeconds) {
    if (realSeconds > 0) pending_ += realSeconds * speed_;
    if (pending_ > kMaxStall * speed_) pending_ = kMaxStall * speed_;
    int n = 0;
    while (!watchOver_ && pending_ >= kTickSeconds - 1e-6) {
        Runner::WatchStep s;
        while ((s = runner_.watchStep()) == Runner::WatchStep::Event) {
        }
        if (s == Runner::WatchStep::End) {
            watchOver_ = true;
            break;
        }
        pending_ -= kTickSeconds;
        ++n;
        ++ticks_;
    }
    return n;
}

int TickLoop::advance(double realSeconds) {
    if (runner_.watching()) return advanceWatching(realSeconds);
    if (realSeconds > 0) pending_ += realSeconds;
    if (pending_ > kMaxStall) pending_ = kMaxStall;
    int n = 0;
    while (pending_ >= kTickSeconds - 1e-6) {
        pending_ -= kTickSeconds;
        // The game's clock runs with the ticks; when the system's has moved away (the window was away, the
        // computer slept, the user set it), the difference goes in as an event, so a replay sees it too.
        int64_t system = Clock::systemNow(), game = Clock::now();
        if (std::llabs(system - game) >= kClockDrift) event({TickEvent::Clock, false, {}, {}, system, {}});
        Input raw = rt().input();
        raw.pointerDown = raw.pointerUp = raw.backDown = false;
        pointer_.apply(raw);
        TickInput in = runner_.pointer().from(raw.pointerDown, raw.pointerHeld, raw.pointerUp, raw.pointer, back_);
        back_ = false;
        runner_.tick(in);
        ++n;
        ++ticks_;
    }
    return n;
}

}  // namespace tu::midend
