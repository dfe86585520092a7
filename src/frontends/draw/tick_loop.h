// The frame stepping of the desktop and web games: real time accumulated into whole ticks of the session.
//
// A front end hands its raw pointer events to its PointerRouter, its Back key, focus and pause changes here,
// and once per drawn frame the real time that passed. The loop runs as many whole 1/60 s ticks as that time
// holds (the window draws at its own rate), each with the router's pointer for that tick; a stall longer than
// kMaxStall is not caught up. Control taps, focus and pause changes go to the session as events at once, so the
// record of a round holds everything the round depended on. While a replay is watched they go nowhere: the
// record already holds the round's own, and one more would make it depart from what was recorded.
#pragma once

#include <cstdint>

#include "platform/session.h"

namespace sim {
class Runner;
}

namespace tu {
class Component;
}

namespace tu::draw {

class PointerRouter;

class TickLoop {
public:
    static constexpr double kMaxStall = 0.25;  // seconds of real time caught up at most after a stall

    /// Takes over the router's control taps for the life of the loop.
    TickLoop(sim::Runner& runner, PointerRouter& router);
    ~TickLoop();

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
    void control(Component* c);
    /// An operation run by its `Class.Operation` name, as the runner's `call` runs it.
    void operation(const char* name) { event({TickEvent::Call, false, name, {}, 0, {}}); }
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
    void event(TickEvent e);

    sim::Runner& runner_;
    PointerRouter& router_;
    double pending_ = 0;
    bool back_ = false;
    uint64_t ticks_ = 0;
    int speed_ = 1, resumeSpeed_ = 1;
    bool watchOver_ = false;

    int advanceWatching(double realSeconds);
};

}  // namespace tu::draw
