// The frame stepping of the desktop and web games: real time accumulated into whole ticks of the session.
//
// A front end hands its raw pointer events to its pointer router, its Back key, focus and pause changes here,
// and once per drawn frame the real time that passed. The loop runs as many whole 1/60 s ticks as that time
// holds (the window draws at its own rate), each with the router's pointer for that tick; a stall longer than
// kMaxStall is not caught up. Control taps, focus and pause changes go to the session as events at once, so the
// record of a round holds everything the round depended on. While a replay is watched they go nowhere: the
// record already holds the round's own, and one more would make it depart from what was recorded.
//
// The router is the drawing layer's (it knows where the controls are drawn); the loop needs only the two things
// every router has, so the midend carries none of the drawing: apply(Input&), which hands the queued pointer
// events over before a tick, and onControl, where a completed tap on a control is handed instead of clicking it.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>

#include "platform/session.h"

namespace tu {
class Button;
class Component;
class Toggle;
struct Input;
}  // namespace tu

namespace tu::midend {

class Runner;

/// Where a tap on a control goes instead of clicking it; returning false clicks it after all.
using ControlTap = std::function<bool(tu::Button*, tu::Toggle*)>;

/// A front end's pointer router, as the loop uses it.
template <class R>
concept PointerRouting = requires(R& router, tu::Input& in) {
    router.apply(in);
    { router.onControl } -> std::same_as<ControlTap&>;
};

class TickLoop {
public:
    static constexpr double kMaxStall = 0.25;  // seconds of real time caught up at most after a stall

    /// What the loop takes of a pointer router.
    struct Pointer {
        std::function<void(tu::Input&)> apply;
        ControlTap* onControl;  // the router's; the loop's own while it lives
    };

    /// Takes over the router's control taps for the life of the loop.
    template <PointerRouting Router>
    TickLoop(Runner& runner, Router& router)
        : TickLoop(runner, Pointer{[&router](tu::Input& in) { router.apply(in); }, &router.onControl}) {}
    TickLoop(Runner& runner, Pointer pointer);
    ~TickLoop();
    TickLoop(const TickLoop&) = delete;
    TickLoop& operator=(const TickLoop&) = delete;

    /// Real seconds since the last call; runs the ticks due and returns how many ran.
    int advance(double realSeconds);
    /// Drops the time gathered so far (after the window was away).
    void resync() { pending_ = 0; }
    void back() { back_ = true; }
    void focus(bool gained);
    void pause(bool paused);
    /// Loads a scene (the game's start).
    void load(int sceneIndex);
    /// A scene control clicked by its name or its bound operation.
    void control(tu::Component* c);
    /// An operation run by its `Class.Operation` name, as the runner's `call` runs it.
    void operation(const char* name) { event({tu::TickEvent::Call, false, name, {}, 0, {}}); }
    uint64_t ticks() const { return ticks_; }
    /// Watching a replay: ticks per real tick (1, 2 or 4), 0 while paused.
    void setSpeed(int speed) {
        speed_ = speed;
        if (speed) resumeSpeed_ = speed;
    }
    int speed() const { return speed_; }
    /// Pauses a replay, or goes on at the speed it had.
    void togglePause() { setSpeed(speed_ ? 0 : resumeSpeed_); }
    bool watchOver() const { return watchOver_; }

private:
    void event(tu::TickEvent e);

    Runner& runner_;
    Pointer pointer_;
    double pending_ = 0;
    bool back_ = false;
    uint64_t ticks_ = 0;
    int speed_ = 1, resumeSpeed_ = 1;
    bool watchOver_ = false;

    int advanceWatching(double realSeconds);
};

}  // namespace tu::midend
