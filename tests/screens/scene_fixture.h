// The main scene for the shell and screen tests: the shared in-process scene fixture.
#pragma once

#include "support/game_scene.h"

namespace testing_scene {

using tu_test::kStartClock;
using MainScene = tu_test::GameSceneTest;

}  // namespace testing_scene
