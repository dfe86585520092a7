// The main scene built in-process for the board tests: a clean runtime and pool, an in-memory store with the
// tutorial done, the scripted services, seed 1, and frames of 1/60 s; helpers to read and set up the board.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "board/gameplay_control.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "shell/game_manager.h"
#include "support/game_scene.h"

namespace board_test {

class BoardScene : public tu_test::GameSceneTest {
protected:
    GameplayControl* gc = nullptr;

    void SetUp() override {
        GameSceneTest::SetUp();
        gc = GameplayControl::instance;
        ASSERT_NE(gc, nullptr);
    }
    /// One frame; a test's per-frame checks (afterFrame) run after it as after every input helper's frame.
    static void tick() { frame(); }
    /// A fresh scene, for table cases that each need one.
    void reload() {
        TearDown();
        SetUp();
    }

    // --- board ---
    /// Opens the game window and starts a round directly (what the menu's play action ends with).
    void startRound() {
        GameManager::OpenWindow(WindowName::WINDOW_GAME);
        gc->StartNewGame();
    }
    /// A round with an empty board, the merge pass already running (1 s after the scene's first frame).
    void emptyRound() {
        startRound();
        wait(1.0);
        gc->fixtureClear();
        frame();
    }
    static tu::Vec3 centre(int x, int y) { return {float(x) - 2.5f, float(y) - 3.5f, 0}; }
    Cell* cell(int x, int y) const { return gc->Cells[size_t(x)][size_t(y)].get(); }
    Block* at(int x, int y) const { return cell(x, y)->block.get(); }
    /// The ID registered on (x, y), or -1 when none.
    int id(int x, int y) const {
        Block* b = at(x, y);
        return b ? b->ID() : -1;
    }
    Block* place(int x, int y, int blockId, bool coin = false) {
        EXPECT_TRUE(gc->fixtureBlock(x, y, blockId, coin));
        return at(x, y);
    }
    int liveBlocks() const {
        return int(std::count_if(gc->listAllBlocks.begin(), gc->listAllBlocks.end(),
                                 [](const tu::Handle<Block>& h) { return bool(h); }));
    }
    static bool shown(const tu::Handle<tu::Object>& o) { return o && o->activeSelf(); }
    static bool shown(tu::Object* o) { return o && o->activeSelf(); }
    static float near(float v) { return std::round(v * 1000.f) / 1000.f; }
};

}  // namespace board_test
