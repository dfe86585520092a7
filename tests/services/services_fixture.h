// The main scene for the service controller tests: the shared in-process scene fixture, keeping the start-up
// log lines (the controllers' start-up is what several tests read).
#pragma once

#include "support/game_scene.h"

namespace services_test {

using tu_test::kStartClock;

class ServicesScene : public tu_test::GameSceneTest {
protected:
    bool keepStartupLog() const override { return true; }
};

}  // namespace services_test
