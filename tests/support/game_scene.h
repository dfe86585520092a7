// The main scene built in-process for tests: a clean runtime and pool, an in-memory store with the tutorial
// done, the scripted services, a pinned clock, seed 1, and frames of 1/60 s with the services ticked first.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/scripted_services.h"
#include "platform/services.h"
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
        tu::rt().reset();
        tu::rt().input() = tu::Input{};
        SimplePool::ClearPool();
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::prefs().setInt("Tut", 1);
        tu::resetScriptedServices();
        tu::Clock::set(kStartClock);
        tu::Random::seed(1);
        tu::System::clearLastUrl();
        tu::firedTriggers().clear();
        GameManager::dataSave = DataSaveModule{};
        GameManager::state = GameState::MENU;
        GameManager::heart = 0;
        GameManager::startFromLevel = 0;
        beforeLoad();
        tu::drainLog();
        load();
        if (!keepStartupLog()) tu::drainLog();
        tu::rt().soundsPlayed.clear();
    }

    void TearDown() override {
        tu::rt().input() = tu::Input{};
        tu::rt().reset();
        tu::resetScriptedServices();
    }

    static void load() {
        scenes::registerScenes();
        tu::rt().loadSceneNow(scenes::kMainSceneIndex);
        frame();
    }

    /// A new run of the program on the same store: every object gone, the services as a new process has them.
    static void restart() {
        tu::rt().reset();
        SimplePool::ClearPool();
        tu::resetScriptedServices();
        GameManager::state = GameState::MENU;
        load();
    }

    static void frame() {
        tu::tickServices();
        tu::rt().frame(1.0 / 60);
    }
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
