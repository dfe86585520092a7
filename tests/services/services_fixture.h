// The main scene built in-process for the service controller tests: clean runtime and scripted services, an
// in-memory store with the tutorial done, a pinned clock; restart() starts the game again on the same store.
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
#include "scenes/main_scene.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace services_test {

inline const int64_t kStartClock = tu::Clock::fromCivil(2026, 1, 1, 12, 0, 0);

class ServicesScene : public ::testing::Test {
protected:
    /// Runs before the first load, with the fresh store installed ("Tut" = 1 already written).
    virtual void beforeLoad() {}

    void SetUp() override {
        tu::rt().reset();
        SimplePool::ClearPool();
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::prefs().setInt("Tut", 1);
        tu::resetScriptedServices();
        tu::Clock::set(kStartClock);
        tu::Random::seed(1);
        GameManager::dataSave = DataSaveModule{};
        GameManager::state = GameState::MENU;
        GameManager::heart = 0;
        GameManager::startFromLevel = 0;
        beforeLoad();
        tu::drainLog();
        load();
    }

    void TearDown() override {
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
        for (int i = 0; i < n; ++i)
            frame();
    }
    static void wait(double seconds) { frames(int(std::ceil(seconds * 60 - 1e-9))); }

    static int count(const std::vector<std::string>& v, const std::string& s) {
        return int(std::count(v.begin(), v.end(), s));
    }
    static bool contains(const std::vector<std::string>& v, const std::string& s) { return count(v, s) > 0; }
    static bool popupShown(PopupName p) {
        if (!GameManager::instance)
            return false;
        for (auto& m : GameManager::instance->listPopups)
            if (m.name == p)
                return m.obj && m.obj->activeSelf();
        return false;
    }
};

}  // namespace services_test
