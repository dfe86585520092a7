// The soak's round invariants must fire on the faults they name: a stale moving flag, a round with no new line
// (and not on a line step waiting for a round taken after its bar), a pair split across rows at rest, a block
// drawn off its cell at rest, an armed bomb under a running round, and an armed bomb with no block left to aim at.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board/gameplay_control.h"
#include "frontends/midend/runner.h"
#include "frontends/sim/sim_bot.h"
#include "frontends/sim/soak.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace {

class RoundWatchTest : public testing::Test {
protected:
    void SetUp() override {
        tu::rt().reset();
        tu::midend::Runner::Config cfg;
        cfg.bot = sim::botCommand;
        runner_ = std::make_unique<tu::midend::Runner>(out_, err_, cfg);
        runner_->afterFrame = [this] {
            if (violation_.empty()) watch_.check(violation_);
        };
        // A round at rest: two blocks on the bottom row, far from merging.
        ASSERT_EQ(run("pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\nfixture clear\n"
                      "fixture block 0 0 1\nfixture block 1 0 2\nframes 2\n"),
                  tu::midend::Runner::Ok)
            << err_.str();
        ASSERT_EQ(violation_, "") << "a sound round breaks no invariant";
    }
    void TearDown() override {
        runner_.reset();
        tu::rt().reset();
    }
    tu::midend::Runner::Result run(const std::string& script) {
        std::istringstream in(script);
        return runner_->run(in);
    }
    // Plays on until the fixture's bar is empty, where the line's wait for the board's rest begins.
    bool runOutTheBar() {
        const tu::Image* bar = GameplayControl::instance->iTimelineProgress.get();
        for (int i = 0; bar && i < 12 * 60 && bar->fill > 0; ++i) run("frames 1");
        return bar && bar->fill == 0.f;
    }
    Block* blockAt(int x, int y) { return GameplayControl::instance->Cells[size_t(x)][size_t(y)]->block.get(); }

    std::ostringstream out_, err_;
    std::unique_ptr<tu::midend::Runner> runner_;
    sim::RoundWatch watch_;
    std::string violation_;
};

TEST_F(RoundWatchTest, AMovingFlagWithNoMotionIsStale) {
    // Checked as the frame leaves it: a block marked moving that is neither held nor tweened, nor joined to
    // one that is.
    blockAt(0, 0)->isMoving = true;
    std::string why;
    EXPECT_FALSE(watch_.check(why));
    EXPECT_EQ(why.rfind("stale moving flag", 0), 0u) << why;
}

TEST_F(RoundWatchTest, ARoundWithNoNewLinePastItsBarIsStalled) {
    // The bar's routine gone: PLAYING with nothing held, and no line comes.
    tu::StopCoroutine(GameplayControl::instance->timelineRoutine);
    run("wait 10");
    EXPECT_EQ(violation_, "") << "within the bar's length (12 s since the round began) and its slack";
    run("wait 2");
    EXPECT_EQ(violation_.rfind("liveness", 0), 0u) << violation_;
}

TEST_F(RoundWatchTest, AfterTheBarTheLineIsDueWithinTheSlackOfTheRoundLastBeingFree) {
    // The bar empties, and the round is taken (a power-up, the milestone panel) again and again before its line
    // step: the wait for the board's rest starts over each time it is given back. Together more than the slack
    // is played after the bar, none of it stalled; the line comes once the round is left alone.
    GameplayControl* gc = GameplayControl::instance;
    ASSERT_TRUE(runOutTheBar());
    int32_t cycles = gc->roundCount;
    for (int i = 0; i < 5; ++i) run("wait 0.25\nfixture state MyState\nwait 0.2\nfixture state PLAYING\n");
    EXPECT_EQ(gc->roundCount, cycles) << "no line while the round was taken before its rest window ended";
    EXPECT_EQ(violation_, "");
    run("wait 1");
    EXPECT_EQ(gc->roundCount, cycles + 1) << "the line once the round is left alone";
    EXPECT_EQ(violation_, "");
}

TEST_F(RoundWatchTest, AnEmptyBarWithNoLineWithinTheSlackIsStalled) {
    // The bar's routine gone as the bar empties: a block held meanwhile holds the line for good, so the slack
    // counts from its release.
    GameplayControl* gc = GameplayControl::instance;
    ASSERT_TRUE(runOutTheBar());
    tu::StopCoroutine(gc->timelineRoutine);
    run("wait 0.5\npress -2.5 -3.5\nwait 2\nrelease\nwait 0.8");
    EXPECT_EQ(violation_, "") << "within the slack of the release";
    run("wait 0.3");
    EXPECT_EQ(violation_.rfind("liveness: the bar is empty", 0), 0u) << violation_;
}

TEST_F(RoundWatchTest, APairSplitAcrossRowsAtRestIsReported) {
    ASSERT_EQ(run("fixture pair 0 0\nframes 1"), tu::midend::Runner::Ok);
    ASSERT_EQ(violation_, "");
    // Checked as the frame leaves it: the right block registered and drawn a row up, its partner below.
    Block* right = blockAt(1, 0);
    Cell* above = GameplayControl::instance->Cells[1][1].get();
    right->releaseCell();
    right->registerOn(above);
    right->gameObject()->setPosition(above->gameObject()->position());
    // Off level for a frame is a fall between its steps; for longer than a quarter second, a split.
    std::string why;
    EXPECT_TRUE(watch_.check(why)) << why;
    for (int i = 0; i < 20 && why.empty(); ++i) watch_.check(why);  // each check counts the last frame's time
    EXPECT_EQ(why.rfind("pair split across rows at rest", 0), 0u) << why;
}

TEST_F(RoundWatchTest, AHeldBlockThatLeavesTheBoardIsReported) {
    // Checked as the frame leaves it: held inside the bounds, then above the top row.
    Block* b = blockAt(0, 0);
    GameplayControl::instance->blockSelected = b;
    std::string why;
    ASSERT_TRUE(watch_.check(why)) << why;
    tu::Vec3 p = b->gameObject()->position();
    b->gameObject()->setPosition({p.x, GameplayControl::instance->maxBoardY + 0.5f, p.z});
    EXPECT_FALSE(watch_.check(why));
    EXPECT_EQ(why.rfind("held block outside the board's bounds", 0), 0u) << why;
}

TEST_F(RoundWatchTest, ABlockAtRestDrawnOffItsCellIsReported) {
    // The right member of a pair is not placed by the rest snap: drawn a little off its cell, level with its
    // partner, it stays so (the merge pass stopped, whose gravity pass would stand the pair on its cells). A
    // quarter second is the slack; what stays past it is reported.
    ASSERT_EQ(run("fixture pair 0 0\nframes 1"), tu::midend::Runner::Ok);
    tu::rt().cancelInvoke(GameplayControl::instance, "AllBlockMerge");
    Block* right = blockAt(1, 0);
    tu::Vec3 p = right->gameObject()->position();
    right->gameObject()->setPosition({p.x + 0.03f, p.y, p.z});
    run("frames 10");
    EXPECT_EQ(violation_, "") << "within the slack";
    run("frames 10");
    EXPECT_EQ(violation_.rfind("block off its cell at rest: ID 2 on (1,0)", 0), 0u) << violation_;
}

TEST_F(RoundWatchTest, AnArmedBombWithNoBlockToAimAtIsReported) {
    // Held in MyState by the bomb, with no block to press: nothing would ever resolve it (the controller, which
    // puts such a bomb back, is disabled here).
    GameplayControl::instance->setEnabled(false);
    GameManager::state = GameState::MyState;
    GameplayControl::instance->bomb = true;
    run("frames 20");
    EXPECT_EQ(violation_, "") << "blocks to aim at";
    GameplayControl::instance->fixtureClear();
    run("frames 20");
    EXPECT_EQ(violation_, "") << "within the slack";
    run("frames 20");
    EXPECT_EQ(violation_.rfind("armed with nothing to aim at", 0), 0u) << violation_;
}

TEST_F(RoundWatchTest, BotCheckPlaysAScriptUnderTheChecksAndNamesTheLine) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("tierup-bot-check-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto script = [&](const char* name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p) << text;
        return p.string();
    };
    // Both go on from the fixture's round.
    std::string sound = script("sound.sim", "fixture clear\nfixture block 0 0 1\nwait 1\n");
    // The continue's free bomb armed over a board emptied by hand: nothing puts it back, nothing can be aimed at.
    std::string stuck = script("stuck.sim",
                               "fixture clear\nfixture state MyState\nset GameplayControl.bomb true\n"
                               "wait 1\nwait 1\n");
    err_.str("");
    EXPECT_EQ(run("bot check " + sound + "\n"), tu::midend::Runner::Ok) << err_.str();
    EXPECT_NE(err_.str().find("lines 3, frames 60, violations 0"), std::string::npos) << err_.str();
    err_.str("");
    EXPECT_EQ(run("bot check " + stuck + "\n"), tu::midend::Runner::ExpectFailed);
    EXPECT_NE(err_.str().find("invariant violated at line 4: armed with nothing to aim at"), std::string::npos)
        << err_.str();
    EXPECT_EQ(run("bot check " + (dir / "missing.sim").string() + "\n"), tu::midend::Runner::ScriptError);
    fs::remove_all(dir);
}

TEST_F(RoundWatchTest, AnArmedBombUnderARunningRoundIsReported) {
    GameplayControl::instance->bomb = true;
    run("frames 1");
    EXPECT_EQ(violation_.rfind("armed state overridden", 0), 0u) << violation_;
}

}  // namespace
