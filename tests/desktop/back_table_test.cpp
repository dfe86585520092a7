// Back on every screen, for both front ends: the game put on a screen by the runner's script, the one Back
// table asked what a press does there, the press carried out as the front end carries it out, and the screen
// that results.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontends/midend/back_table.h"
#include "frontends/midend/runner.h"
#include "platform/http_client.h"
#include "platform/prefs.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "services/local_game_services.h"
#include "services/server_game_services.h"
#include "shell/game_manager.h"

namespace tu::midend {
namespace {

// A server that never answers: the shared board opens and closes without one.
struct SilentHttp : HttpClient {
    void send(const HttpRequest&, Done) override {}
};

class BackTable : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<MemoryPrefStore>();
        store->setInt("Tut", 1);
        setPrefs(std::move(store));
        tu::midend::Runner::Config cfg;
        cfg.seed = 7;
        runner_ = std::make_unique<tu::midend::Runner>(out_, err_, cfg);
        board_ = std::make_unique<ServerGameServices>(http_, "Player");
    }
    void TearDown() override {
        board_.reset();
        runner_.reset();
        setPrefs(std::make_unique<MemoryPrefStore>());
    }
    void run(const std::string& script) {
        std::istringstream in(script);
        ASSERT_EQ(runner_->run(in), tu::midend::Runner::Ok) << err_.str() << "\n" << script;
    }
    // One press, carried out as the front ends do: a service step by the table, a control as its operation,
    // the game's back key as a frame with the key down.
    void press(const BackStep& step) {
        BackScreens open{nullptr, &local_, board_.get()};
        if (applyServiceStep(step, open)) return;
        if (step.what == BackDo::Control) {
            ASSERT_TRUE(backControlReady(step.control)) << step.control;
            run(std::string("call ") + step.control + "\n");
        } else if (step.what == BackDo::GameBack) {
            run("key back\n");
        }
    }

    // What is on screen, by name: the topmost thing Back would deal with, else the game's state.
    std::string screen() {
        if (local_.leaderboardShown()) return "local board";
        if (board_->leaderboardShown()) return "shared board";
        if (const char* c = backWouldClose()) return c;
        if (GameManager::state == GameState::PLAYING) return "round";
        if (menuShown()) return "menu";
        return "state " + std::to_string(int(GameManager::state));
    }
    static bool menuShown() {
        if (!GameManager::instance) return false;
        for (auto& w : GameManager::instance->listWindows)
            if (w.name == WindowName::WINDOW_MENU) return w.obj && w.obj->activeSelf();
        return false;
    }

    std::ostringstream out_, err_;
    SilentHttp http_;
    LocalGameServices local_;
    std::unique_ptr<ServerGameServices> board_;
    std::unique_ptr<tu::midend::Runner> runner_;
};

std::string fillColumn() {
    std::string s = "fixture clear\n";
    for (int y = 0; y < 8; ++y) s += "fixture block 0 " + std::to_string(y) + " " + std::to_string(y + 3) + "\n";
    return s;
}

const char* const kInRound = "wait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\n";

TEST_F(BackTable, BackDoesTheSameOnEveryScreenOnBothFrontEndsSaveTheMenu) {
    enum Open { Script, LocalBoard, SharedBoard };
    struct Case {
        const char* name;
        std::string script;  // puts the game on the screen
        Open open;
        BackDo desktop, web;
        const char* control;  // what the step presses, for Control
        std::string before, after;
    };
    const std::string inRound = kInRound;
    const Case cases[] = {
        {"menu", "wait 0.5\n", Script, BackDo::Nothing, BackDo::Leave, nullptr, "menu", "menu"},
        {"settings", "wait 0.5\ncall PopupMenu.SettingOpen\nwait 1\n", Script, BackDo::Control, BackDo::Control,
         "PopupMenu.SettingClose", "PopupMenu.SettingClose", "menu"},
        {"wheel", "wait 0.5\ncall PopupMenu.WheelClick\nwait 1\n", Script, BackDo::Control, BackDo::Control,
         "PopupMenu.WheelCancell", "PopupMenu.WheelCancell", "menu"},
        {"local board", "wait 0.5\n", LocalBoard, BackDo::CloseLocalBoard, BackDo::CloseLocalBoard, nullptr,
         "local board", "menu"},
        {"shared board", "wait 0.5\n", SharedBoard, BackDo::CloseServerBoard, BackDo::CloseServerBoard, nullptr,
         "shared board", "menu"},
        {"round", inRound, Script, BackDo::GameBack, BackDo::GameBack, nullptr, "round", "PopupPause.Continue"},
        {"pause", inRound + "call GameplayControl.Pause\nwait 1\n", Script, BackDo::Control, BackDo::Control,
         "PopupPause.Continue", "PopupPause.Continue", "round"},
        {"milestone", inRound + "call GameplayControl.CongratulationPanelActive 10\nwait 1\n", Script, BackDo::Control,
         BackDo::Control, "GameplayControl.CongratulationPanelPlay", "GameplayControl.CongratulationPanelPlay",
         "round"},
        {"continue", "ads rewarded ready\n" + inRound + fillColumn() + "wait 14\n", Script, BackDo::Control,
         BackDo::Control, "PopupContinue.NoThank", "PopupContinue.NoThank", "PopupLose.Home"},
        {"lose", "ads rewarded none\n" + inRound + fillColumn() + "wait 14\n", Script, BackDo::Control, BackDo::Control,
         "PopupLose.Home", "PopupLose.Home", "menu"},
    };
    for (const Case& c : cases) {
        for (Front front : {Front::Desktop, Front::Web}) {
            SCOPED_TRACE(testing::Message() << c.name << (front == Front::Web ? " on the web" : " on the desktop"));
            TearDown();
            SetUp();
            run("pref int Tut 1\nload main\n" + c.script);
            if (c.open == LocalBoard) local_.showLeaderboard();
            if (c.open == SharedBoard) board_->showLeaderboard();
            ASSERT_EQ(screen(), c.before);
            BackScreens open{nullptr, &local_, board_.get()};
            BackStep step = backStep(front, open);
            ASSERT_EQ(int(step.what), int(front == Front::Web ? c.web : c.desktop));
            if (c.control) {
                EXPECT_STREQ(step.control, c.control);
            }
            EXPECT_EQ(backWanted(front, open), step.what != BackDo::Leave && step.what != BackDo::Nothing);
            press(step);
            run("wait 1.5\n");
            EXPECT_EQ(screen(), c.after);
            EXPECT_FALSE(runner_->session().roundView().inRound && c.after == "menu") << "no round left in play";
        }
    }
}

}  // namespace
}  // namespace tu::midend
