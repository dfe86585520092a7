// Timed routines: C++20 coroutines owned by a component and resumed by the runtime's frame loop.
//
// A routine is started with Component::StartCoroutine (or Runtime::startRoutine) and runs at once up to its first
// wait. Waits: WaitSeconds (game time: advances with the time scale, frozen at 0), WaitRealSeconds (unscaled),
// NextFrame (resumes in the next frame's routine step) and EndOfFrame (resumes in this frame's end-of-frame step,
// or the next one when already past it). A routine ends when its body returns, when it is stopped by handle or
// with all routines of its component, when its component's object is deactivated, or when the component is
// destroyed. A routine is never started on an inactive object. Stopping the running routine from inside itself is
// allowed: it finishes its current step and is dropped at its next wait.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/coro.h"

namespace tu {

enum class WaitKind { None, Frame, GameSeconds, RealSeconds, EndOfFrame };

struct RoutinePromise;
using RoutineCoro = coro::coroutine_handle<RoutinePromise>;

// The return type of every routine body: `Routine Fade() { co_await NextFrame{}; ... }`.
class Routine {
public:
    using promise_type = RoutinePromise;
    explicit Routine(RoutineCoro h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Routine(const Routine&) = delete;
    ~Routine();
    RoutineCoro release() {
        RoutineCoro h = h_;
        h_ = nullptr;
        return h;
    }

private:
    RoutineCoro h_;
};

struct RoutinePromise {
    WaitKind kind = WaitKind::None;
    double wakeAt = 0;     // game or real seconds, by kind
    uint64_t frameAt = 0;  // frame number for NextFrame; end-of-frame pass number for EndOfFrame
    Routine get_return_object() { return Routine(RoutineCoro::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineCoro h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineCoro h) const noexcept;
    void await_resume() const noexcept {}
};
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineCoro h) const noexcept;
    void await_resume() const noexcept {}
};
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(RoutineCoro h) const noexcept;
    void await_resume() const noexcept {}
};

// Identifies a started routine; reads as not running once it has ended or was stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    bool running() const;
    explicit operator bool() const { return id_ != 0; }  // "holds a routine" (it may have ended)
    void reset() { id_ = 0; }

private:
    uint64_t id_ = 0;
};

}  // namespace tu
