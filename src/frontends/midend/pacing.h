// When a front end runs a frame and when it may rest: one decision for the desktop's loop and the page's repaints.
//
// Model. The front end measures time and reports input (wake), and after each frame whether it put a new picture
// on screen and whether something waits that needs frames at full rate (a script, a queued Back). Frames come at
// the game's tick rate (60 a second; a repaint a little early still runs one, for display jitter, and faster
// screens get no more). After kIdleAfter seconds without input and without a new picture the game is idle: its
// frames come kIdlePeriod apart (the game keeps running on real time, in coarser steps), and the first input brings
// the next frame at once and the full rate back. A menu standing still then costs next to nothing, and a tap is
// answered as fast as ever. The desktop sleeps until nextFrame() (waking for input); the page asks for its repaints
// on a timer while idle() and runs a frame when due().
#pragma once

namespace tu::midend {

class Pacer {
public:
    static constexpr double kIdleAfter = 0.3;         // seconds without input or a new picture before resting
    static constexpr double kIdlePeriod = 0.1;        // frame period while idle: 10 frames a second
    static constexpr double kEarlyTolerance = 0.004;  // a frame this much early still runs (display jitter)

    /// The first frame is at `now`.
    void start(double now);
    /// Input or a window or page event: full rate from now on, and when resting, the next frame at once.
    void wake(double now);
    /// A frame ran at `now`: `presented` a new picture, `busy` when something waits that needs the full rate.
    void ran(double now, bool presented, bool busy);
    /// The display already made the frame wait for it (a present that waited for vsync): no more waiting.
    void waitedForDisplay(double now) { next_ = now; }

    bool idle(double now) const { return !busy_ && now - activity_ > kIdleAfter; }
    double period(double now) const;
    /// Whether a repaint or a timer at `now` should run a frame.
    bool due(double now) const { return now - last_ >= period(now) - kEarlyTolerance; }
    /// When the next frame is due; a schedule that fell behind starts again from the last frame, never catching up.
    double nextFrame() const { return next_; }

private:
    double last_ = 0, next_ = 0, activity_ = 0;
    bool busy_ = false;
};

}  // namespace tu::midend
