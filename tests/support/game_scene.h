// The main scene built in-process for tests: a session with an in-memory store with the tutorial done, the
// scripted services, a pinned clock and seed 1, stepped one tick at a time with the one tick-input builder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/midend/session_hooks.h"
#include "frontends/midend/tick_builder.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/scripted_services.h"
#include "platform/services.h"
#include "platform/session.h"
#include "platform/system.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace tu_test {

inline const int64_t kStartClock = tu::Clock::fromCivil(2026, 1, 1, 12, 0, 0);

class GameSceneTest : public ::testing::Test {
protected:
    /// Runs before the first load, with the fresh store installed ("Tut" = 1 already written).
    virtual void beforeLoad() {}
    /// Services tests read the start-up lines; the others start from an empty log.
    virtual bool keepStartupLog() const { return false; }

    void SetUp() override {
        auto store = std::make_unique<tu::MemoryPrefStore>();
        store->setInt("Tut", 1);
        startSession(std::move(store));
        beforeLoad();
        tu::drainLog();
        load();
        if (!keepStartupLog()) tu::drainLog();
        tu::rt().soundsPlayed.clear();
    }

    void TearDown() override {
        afterFrame = nullptr;
        session().reset();
    }

    static std::unique_ptr<tu::Session>& session() {
        static std::unique_ptr<tu::Session> s;
        return s;
    }
    static tu::midend::TickBuilder& pointer() {
        static tu::midend::TickBuilder b;
        return b;
    }
    static void startSession(std::unique_ptr<tu::PrefStore> store) {
        session().reset();
        pointer() = tu::midend::TickBuilder{};
        tu::Session::Config cfg;
        cfg.store = std::move(store);
        cfg.clock = kStartClock;
        cfg.call = tu::midend::sessionCall;
        cfg.load = tu::midend::sessionLoad;
        scenes::registerScenes();
        session() = std::make_unique<tu::Session>(std::move(cfg));
    }

    static void load() {
        tu::TickInput in;
        in.frame = false;
        in.before.push_back({tu::TickEvent::Load, false, {}, {}, scenes::kMainSceneIndex, {}});
        ASSERT_TRUE(session()->step(in));
        frame();
    }

    /// A new run of the program on the same store: a new session, the services as a new process has them.
    static void restart() {
        std::unique_ptr<tu::PrefStore> store = session()->takeStore();
        startSession(std::move(store));
        load();
    }

    /// Runs after every stepped tick (a test's per-frame checks), when set; cleared by TearDown.
    static inline std::function<void()> afterFrame;
    static void step(const tu::TickInput& in) {
        session()->step(in);
        if (afterFrame) afterFrame();
    }
    static void frame() { step(pointer().idle()); }
    static void press(float x, float y) { step(pointer().press({x, y})); }
    static void hold(float x, float y, int n = 1) {
        for (int i = 0; i < n; ++i) step(pointer().move({x, y}));
    }
    /// Moves the held pointer in a straight line to (x, y) over `seconds`.
    static void drag(float x, float y, double seconds) {
        for (const tu::TickInput& in : pointer().drag({x, y}, std::max(1, int(std::ceil(seconds * 60 - 1e-9)))))
            step(in);
    }
    static void release() { step(pointer().release()); }
    static void back() { step(pointer().back()); }
    /// Puts the pointer at p for the coming ticks without stepping one.
    static void pointAt(tu::Vec2 p) { pointer().drag(p, 0); }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    /// ceil(seconds * 60) frames, as the runner's `wait`.
    static void wait(double seconds) { frames(int(std::ceil(seconds * 60 - 1e-9))); }

    /// Every frame until pred holds, at most `limit` seconds; true when it held.
    template <class P>
    static bool waitUntil(P pred, double limit) {
        for (int i = 0; i < int(limit * 60); ++i) {
            if (pred()) return true;
            frame();
        }
        return pred();
    }

    static int count(const std::vector<std::string>& v, const std::string& s) {
        return int(std::count(v.begin(), v.end(), s));
    }
    static bool contains(const std::vector<std::string>& v, const std::string& s) { return count(v, s) > 0; }
    static bool logged(const std::vector<std::string>& log, const std::string& line) { return contains(log, line); }
    static std::vector<std::string> sounds() {
        std::vector<std::string> s = tu::rt().soundsPlayed;
        tu::rt().soundsPlayed.clear();
        return s;
    }
    static bool active(const tu::Handle<tu::Object>& h) { return h && h->activeSelf(); }
    static bool active(tu::Object* o) { return o && o->activeSelf(); }
    static bool popupShown(PopupName p) {
        if (!GameManager::instance) return false;
        for (auto& m : GameManager::instance->listPopups)
            if (m.name == p) return m.obj && m.obj->activeSelf();
        return false;
    }
    static bool windowShown(WindowName w) {
        if (!GameManager::instance) return false;
        for (auto& m : GameManager::instance->listWindows)
            if (m.name == w) return m.obj && m.obj->activeSelf();
        return false;
    }
    static std::vector<tu::SentEvent> events() { return tu::scripted().sentEvents(true); }
};

}  // namespace tu_test
