// The runner's commands at their edges: what is refused as a script error, what `call` passes on (integers,
// texts), `toggle`, `drag` over no time, the tutorial's selection in the dump, and where the bot leaves a replay.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board/gameplay_control.h"
#include "frontends/midend/runner.h"
#include "frontends/midend/state.h"
#include "frontends/midend/tick_builder.h"
#include "frontends/sim/sim_bot.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace {

// Each test builds its own runners on one process-wide runtime, so that runtime is reset on both
// sides of a test and nothing loaded or saved by one leaks into the next. A runner is a local of
// the test body and is gone before TearDown resets the runtime under it.
class RunnerCommandsTest : public testing::Test {
protected:
    void SetUp() override { tu::rt().reset(); }
    void TearDown() override { tu::rt().reset(); }

    // Runs the text to its end and returns the runner's result. A second call with the same runner
    // goes on from the scene and round the first one left, which lets a test separate its setup
    // from the line it judges.
    tu::midend::Runner::Result run(tu::midend::Runner& r, const std::string& script) {
        std::istringstream in(script);
        return r.run(in);
    }

    // Declared in the fixture so they outlive the runners that write to them. Nothing clears them
    // within a test, so err_ holds the messages of every run so far, not just the last.
    std::ostringstream out_, err_;
};

struct Refused {
    const char* script;
    const char* why;
};

TEST_F(RunnerCommandsTest, RefusesOutOfRangeArgumentsAsScriptErrors) {
    // The numeric rows sit just past an edge: 4294967297 is 2^32 + 1, and -2147483649 is one below
    // the least 32-bit integer, which would wrap to 2147483647. Each must be refused rather than
    // cut down to a value that looks valid.
    const Refused cases[] = {
        {"call GameplayControl.BombCountIncrease 4294967297\n", "an integer past 32 bits would wrap to 1"},
        {"call GameplayControl.BombCountIncrease -2147483649\n", "below 32 bits"},
        {"call GameplayControl.BombCountIncrease 1 2\n", "two arguments"},
        {"call GameplayControl.BombCountIncrease \"1\"\n", "a text where an integer is taken"},
        {"call GameplayControl.ToastMessageShow 5\n", "an integer where a text is taken"},
        {"call GameplayControl.ToastMessageShow\n", "no text where a text is taken"},
        {"call GameplayControl.ToastMessageShow \"open\n", "an unterminated text"},
        {"call GameplayControl.ToastMessageShow \"a\" b\n", "something after the text"},
        {"call GameplayControl.StarClick 3\n", "an argument where none is taken"},
        {"fixture block 0 0 20\n", "ID past the top tier"},
        {"fixture block 0 0 -1\n", "negative ID"},
        {"fixture block 0 0 29\n", "between the tiers and the star"},
        {"fixture block 0 0 31\n", "past the star"},
        {"fixture block 0 4294967296 1\n", "a row that wraps to 0"},
        {"toggle PopupMenu.pauseFXToggle maybe\n", "neither on nor off"},
        {"toggle PopupMenu.nothing on\n", "no such toggle"},
        {"toggle PopupMenu.Play on\n", "an operation, not a toggle"},
        {"bot 0 1\n", "no rounds"},
        {"set saved.score 2147483648\n", "past 32 bits"},
        {"set saved.noAds 1\n", "a switch takes true or false"},
        {"set saved.soundVolume loud\n", "a volume takes a number"},
        {"set saved.musicVolume nan\n", "a volume takes a finite number"},
        {"set saved.coins 3\n", "no such field"},
    };
    for (const Refused& c : cases) {
        // A fresh runtime and runner for each row, so a command that is wrongly accepted cannot
        // change the outcome of the rows after it.
        tu::rt().reset();
        tu::midend::Runner::Config cfg;
        // The `bot 0 1` row needs a bot command installed; without one, a refusal would prove
        // nothing about the round count of 0.
        cfg.bot = sim::botCommand;
        tu::midend::Runner r(out_, err_, cfg);
        // The setup runs apart from the row and must succeed, so a ScriptError below can only come
        // from the row's own line. It leaves a round running on an empty board.
        ASSERT_EQ(run(r, "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1\nfixture clear\n"),
                  tu::midend::Runner::Ok);
        EXPECT_EQ(run(r, c.script), tu::midend::Runner::ScriptError) << c.why << ": " << c.script;
    }
}

// Covers the accepted ends, 0 and 19 for the tiers and 30 for the star, against the refused 20, 29
// and 31. The blocks stand in separate columns and no frame is run before the cells are read, so
// play cannot move or merge them.
TEST_F(RunnerCommandsTest, FixtureBlockTakesEveryTierAndTheStar) {
    tu::midend::Runner r(out_, err_);
    ASSERT_EQ(run(r,
                  "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1\nfixture clear\n"
                  "fixture block 0 0 0\nfixture block 1 0 19\nfixture block 2 0 30\n"
                  "expect cells.0.0 0\nexpect cells.1.0 19\nexpect cells.2.0 30\n"),
              tu::midend::Runner::Ok)
        << err_.str();
}

TEST_F(RunnerCommandsTest, CallPassesA32BitIntegerAndAQuotedText) {
    tu::midend::Runner r(out_, err_);
    // The count is set to 0 first because adding 2147483647 to anything higher would overflow. In
    // the text line, the # inside the quotes belongs to the text, while the one after the closing
    // quote starts a comment.
    ASSERT_EQ(run(r,
                  "pref int Tut 1\nload main\nset saved.bombCount 0\n"
                  "call GameplayControl.BombCountIncrease 2147483647\nexpect saved.bombCount 2147483647\n"
                  "call GameplayControl.ToastMessageShow \"Two words # and \\\"quotes\\\"\"  # a comment\n"
                  "expect texts.GameplayControl.ToastText \"Two words # and \\\"quotes\\\"\"\n"
                  "call AudioManager.PlaySound \"SYNTHESIS\"\nexpect sounds [\"SYNTHESIS\"]\n"),
              tu::midend::Runner::Ok)
        << err_.str();
}

TEST_F(RunnerCommandsTest, SetSavedWritesEachKindOfFieldOfTheRecord) {
    tu::midend::Runner r(out_, err_);
    ASSERT_EQ(run(r,
                  "pref int Tut 1\nload main\nset saved.StarCount -2147483648\nset saved.noAds true\n"
                  "set saved.musicVolume 0.25\n"),
              tu::midend::Runner::Ok)
        << err_.str();
    // Read from the record itself rather than with `expect`, so an error shared by the script's
    // writing and reading would still show. 0.25 has an exact float value, which makes plain
    // equality sound.
    EXPECT_EQ(GameManager::dataSave.StarCount, INT32_MIN);
    EXPECT_TRUE(GameManager::dataSave.noAds);
    EXPECT_EQ(GameManager::dataSave.musicVolume, 0.25f);
    EXPECT_EQ(GameManager::dataSave.soundVolume, 1.f) << "the other volume stays";
}

TEST_F(RunnerCommandsTest, TheTutorialCellLinksAreReachable) {
    tu::midend::Runner r(out_, err_);
    ASSERT_EQ(run(r, "load tutorial\ncall Cell.GetAroundCellTut\n"), tu::midend::Runner::Ok) << err_.str();
    // The tutorial is still loaded from the run above, so it is the extra argument that is
    // refused, not the target.
    EXPECT_EQ(run(r, "call Cell.GetAroundCellTut 1\n"), tu::midend::Runner::ScriptError);
}

TEST_F(RunnerCommandsTest, ToggleRunsTheBoundHandlerOnceAsATapWould) {
    tu::midend::Runner r(out_, err_);
    // The pause popup's sound switch is bound when a round starts; turning it on turns the sound off. A hidden
    // switch cannot be tapped.
    ASSERT_EQ(run(r, "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1\n"), tu::midend::Runner::Ok);
    // The round is running and the pause popup is hidden. This line has its own run because its
    // expected result is an error.
    EXPECT_EQ(run(r, "toggle PopupMenu.pauseFXToggle on\n"), tu::midend::Runner::ScriptError);
    // Back pauses the round and shows the popup. The second `on` must leave the sound off: a
    // handler that flipped the setting instead of taking the switch's value would turn it on again
    // there.
    ASSERT_EQ(run(r,
                  "key back\nexpect state PAUSING\n"
                  "expect toggles.PopupMenu.pauseFXToggle false\nexpect audio.soundOff false\n"
                  "toggle PopupMenu.pauseFXToggle on\n"
                  "expect toggles.PopupMenu.pauseFXToggle true\nexpect audio.soundOff true\n"
                  "toggle PopupMenu.pauseFXToggle on\nexpect audio.soundOff true\n"
                  "toggle PopupMenu.pauseFXToggle off\nexpect audio.soundOff false\n"),
              tu::midend::Runner::Ok)
        << err_.str();
}

TEST_F(RunnerCommandsTest, DragOverNoTimeRunsNoFrame) {
    tu::midend::Runner r(out_, err_);
    ASSERT_EQ(run(r, "pref int Tut 1\nload main\n"), tu::midend::Runner::Ok);
    // Taken after the load, so only frames run by the drags count.
    uint64_t before = tu::rt().frameCount();
    ASSERT_EQ(run(r, "drag 1.5 -2.5 0\n"), tu::midend::Runner::Ok);
    EXPECT_EQ(tu::rt().frameCount(), before);
    // Shows that the drag over 0 seconds did move the pointer, and was not merely skipped.
    EXPECT_FLOAT_EQ(r.pointer().pointer().x, 1.5f);
    ASSERT_EQ(run(r, "drag 0 0 0.05\n"), tu::midend::Runner::Ok);
    // 0.05 s at 60 frames a second is 3 frames; the first drag added none, so the same starting
    // count serves.
    EXPECT_EQ(tu::rt().frameCount(), before + 3);
}

TEST_F(RunnerCommandsTest, TheTutorialDumpNamesThePressedTile) {
    tu::midend::Runner r(out_, err_);
    // The selection is read before and after the press, with no wait between press and check, so
    // it must be set by the time `press` returns. The point (-2.5, -3.5) lies on cell [0,0].
    ASSERT_EQ(run(r,
                  "load tutorial\nwait 0.5\nexpect selected null\npress -2.5 -3.5\n"
                  "expect selected.cell [0,0]\nrelease\nwait 1\nexpect selected null\n"),
              tu::midend::Runner::Ok)
        << err_.str();
}

TEST_F(RunnerCommandsTest, TheBotWritesItsReplayOnlyWhereItIsTold) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("tierup-replay-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        tu::midend::Runner::Config cfg;
        cfg.replayDir = dir.string();
        tu::midend::Runner r(out_, err_, cfg);
        // The replay directory is the runner's; the path a script gives wins over it.
        EXPECT_EQ(sim::defaultReplay(r, "bot", 7), (dir / "bot-replay-7.sim").string());
    }
    tu::midend::Runner none(out_, err_);
    // With no folder configured the result is an empty path, not a bare file name that would land
    // in the working directory.
    EXPECT_EQ(sim::defaultReplay(none, "bot", 7), "") << "a runner with no folder writes no file";
    // Reached even when a check above fails, since those are EXPECTs and do not leave the test
    // early.
    fs::remove_all(dir);
}

}  // namespace
