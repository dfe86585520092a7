// The desktop game end to end under Xvfb with real X input: a dragged block merges, Escape closes and
// pauses as a player expects, and the advertisement card holds the game behind it.
//
// Run through tests/desktop/end_to_end.sh (ctest desktop.end_to_end), which finds the game binary and skips
// the test where Xvfb or xdotool are missing. Nothing here goes through a shell: every program is started
// with its arguments as they are.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/midend/runner.h"
#include "frontends/sim/verify.h"
#include "platform/prefs.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

using namespace desktop_e2e;

class DesktopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* exe = std::getenv("TIERUP_DESKTOP_EXE");
        if (!exe) GTEST_SKIP() << "needs Xvfb, xdotool and TIERUP_DESKTOP_EXE";
        game_ = exe;
        if (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).rfind("OnALaptop", 0) == 0)
            screen_ = "1366x768x24";
        char tmpl[] = "/tmp/tierup-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        if (std::string why = x_.start(screen_); !why.empty()) GTEST_SKIP() << why;
        display_ = x_.name();
    }
    void TearDown() override {
        if (gamePid_ > 0 && !waitFor(gamePid_, 0)) {
            kill(gamePid_, SIGKILL);
            waitpid(gamePid_, nullptr, 0);
        }
        x_.stop();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs xdotool with these arguments; its output, or nullopt when it failed.
    std::optional<std::string> xdotool(std::vector<std::string> args) { return x_.xdotool(std::move(args)); }

    // Starts the game with a script that ends in "dump", waits for that dump and for the window, presses
    // the keys (xdotool key names) one by one, closes the game with Ctrl+Q and returns the state it wrote
    // when it ended; `atScriptEnd` receives the script's dump. After each key the game's loop goes round 20
    // times (a third of a second at least, each round being a frame's period or more), so the key has been read
    // and acted on whatever the machine's load.
    nlohmann::json playKeys(const std::string& scriptText, const std::vector<std::string>& keys,
                            nlohmann::json* atScriptEnd = nullptr) {
        static int run = 0;
        std::string script = dir_ + "/keys" + std::to_string(run) + ".sim",
                    dump = dir_ + "/keys" + std::to_string(run) + ".json";
        ++run;
        std::ofstream(script) << scriptText;
        int out = -1;
        gamePid_ = spawn({game_, "--prefs", dir_ + "/keys.db", "--dump-on-exit", dump, "--script", script},
                         childEnvironment(display_), &out);
        if (gamePid_ <= 0) return {};
        std::string buf;
        auto line = readLine(out, buf, kHung);
        if (atScriptEnd && line) *atScriptEnd = nlohmann::json::parse(*line, nullptr, false);
        auto window = x_.windowOf(gamePid_);
        if (!window) return {};
        const std::string& wid = *window;
        LiveState live(gamePid_, dump);
        auto settle = [&] { live.afterFrames(20); };
        xdotool({"windowfocus", wid});
        settle();
        for (const std::string& k : keys) {
            xdotool({"key", "--window", wid, k});
            settle();
        }
        xdotool({"key", "--window", wid, "ctrl+q"});
        auto rc = waitFor(gamePid_, kHung);
        close(out);
        if (!rc) return {};
        gamePid_ = -1;
        std::ifstream in(dump);
        return nlohmann::json::parse(in, nullptr, false);
    }

    XDisplay x_;
    std::string game_, dir_, display_;
    std::string screen_ = "800x1200x24";  // Xvfb's screen
    pid_t gamePid_ = -1;
};

// On a laptop's 1366 x 768 screen (the fixture gives the tests named "OnALaptop..." that screen).
TEST_F(DesktopEndToEnd, OnALaptopTheDefaultWindowFitsTheScreenAt9By16) {
    nlohmann::json shown;
    nlohmann::json end = playKeys("pref int Tut 1\nframes 2\ndump\n", {}, &shown);
    ASSERT_TRUE(shown.is_object() && shown.contains("screen")) << "no dump from the game";
    int w = shown["screen"]["size"][0], h = shown["screen"]["size"][1];
    EXPECT_LE(h, int(768 * 0.85)) << "at most 85 % of the screen's height";
    EXPECT_GE(h, 320);
    EXPECT_NEAR(double(w) / h, 9.0 / 16.0, 0.01) << w << " x " << h;
}

const char* kRoundScript =
    "pref int Tut 1\n"
    "frames 1\n"
    "call PopupMenu.StartPlay\n"
    "wait 0.5\n"
    "dump\n";

TEST_F(DesktopEndToEnd, EscapePausesAndResumesARoundAndClosesTheSettingsAndTheWheel) {
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> keys;
        const char* state;
        bool pausePopup;
    };
    const Case cases[] = {
        {"one Escape pauses", kRoundScript, {"Escape"}, "PAUSING", true},
        {"a second Escape resumes", kRoundScript, {"Escape", "Escape"}, "PLAYING", false},
    };
    for (const Case& c : cases) {
        nlohmann::json end = playKeys(c.script, c.keys);
        ASSERT_TRUE(end.is_object()) << c.what << ": the game did not end with a dump";
        EXPECT_EQ(end["state"], c.state) << c.what;
        EXPECT_EQ(end["popups"]["POPUP_PAUSE"], c.pausePopup) << c.what;
        EXPECT_EQ(end["timeScale"], c.pausePopup ? 0.0 : 1.0) << c.what;
    }
    // On the menu, Escape closes the open panel and nothing else happens.
    const std::pair<const char*, const char*> panels[] = {{"PopupMenu.SettingOpen", "PopupMenu.SettingClose"},
                                                          {"PopupMenu.WheelClick", "PopupMenu.WheelCancell"}};
    for (const auto& [open, close] : panels) {
        nlohmann::json shown;
        nlohmann::json end =
            playKeys(std::string("pref int Tut 1\nframes 1\ncall ") + open + "\nwait 1.5\ndump\n", {"Escape"}, &shown);
        ASSERT_TRUE(end.is_object() && shown.is_object()) << open;
        EXPECT_TRUE(shown["controls"].contains(close)) << open << " shows its close control";
        EXPECT_FALSE(end["controls"].contains(close)) << "Escape closed what " << open << " opened";
        EXPECT_EQ(end["state"], "MENU");
    }
}

// A lost round's popups answer Escape as their own controls do: the continue offer is declined (the lose popup
// follows), and the lose popup goes home, leaving no round in play.
TEST_F(DesktopEndToEnd, EscapeDeclinesTheContinueOfferAndTakesTheLosePopupHome) {
    std::string lost = "pref int Tut 1\nframes 1\ncall PopupMenu.StartPlay\nwait 2.5\nfixture clear\n";
    for (int y = 0; y < 8; ++y) lost += "fixture block 0 " + std::to_string(y) + " " + std::to_string(y + 3) + "\n";
    lost += "wait 14\n";
    struct Case {
        const char* what;
        std::string script;
        const char* shownBefore;  // the popup up when Escape is pressed
        bool losePopup;
    };
    const Case cases[] = {
        {"Escape on the continue offer", lost + "dump\n", "POPUP_CONTINUE", true},
        {"Escape on the lose popup", lost + "call PopupContinue.NoThank\nwait 1.5\ndump\n", "POPUP_LOSE", false},
    };
    for (const Case& c : cases) {
        nlohmann::json shown;
        nlohmann::json end = playKeys(c.script, {"Escape"}, &shown);
        ASSERT_TRUE(end.is_object() && shown.is_object()) << c.what;
        ASSERT_EQ(shown["popups"][c.shownBefore], true) << c.what << ": " << shown["state"];
        EXPECT_EQ(end["popups"]["POPUP_LOSE"], c.losePopup) << c.what;
        EXPECT_EQ(end["windows"]["WINDOW_MENU"], true) << c.what;
        EXPECT_EQ(end["popups"]["POPUP_CONTINUE"], false) << c.what;
    }
}

// While the card is up no game frame runs (the round's bar and the frame count stand still), the game lost
// the focus (a running round paused through it) and Escape does not reach the game under the card.
TEST_F(DesktopEndToEnd, TheAdvertisementCardHoldsTheGameBehindIt) {
    nlohmann::json atCard;
    nlohmann::json end = playKeys(std::string("pref int Tut 1\nframes 1\ncall PopupMenu.StartPlay\nwait 2.5\n"
                                              "call AdsManager.ShowRewardedVideo\nframes 1\ndump\n"),
                                  {"Escape"}, &atCard);
    ASSERT_TRUE(end.is_object() && atCard.is_object());
    EXPECT_EQ(end["frame"], atCard["frame"]) << "no game frame ran behind the card";
    EXPECT_EQ(end["round"]["filled"], atCard["round"]["filled"]);
    EXPECT_EQ(end["state"], "PAUSING") << "the focus went to the card";
}

TEST_F(DesktopEndToEnd, DraggingABlockOntoAnEqualOneMergesThem) {
    std::string script = dir_ + "/fixture.sim", dump = dir_ + "/dump.json";
    std::ofstream(script) << "pref int Tut 1\n"
                             "frames 1\n"  // the menu's first frame lifts the curtain
                             "call PopupMenu.StartPlay\n"
                             "wait 1\n"
                             "fixture clear\n"
                             "fixture block 2 0 3\n"
                             "fixture block 4 0 3\n"
                             "frames 2\n"
                             "dump\n";
    int out = -1;
    gamePid_ = spawn({game_, "--prefs", dir_ + "/prefs.db", "--dump-on-exit", dump, "--script", script},
                     childEnvironment(display_), &out);
    ASSERT_GT(gamePid_, 0);
    std::string buf;
    auto line = readLine(out, buf, kHung);
    ASSERT_TRUE(line) << "the script's dump never came";
    nlohmann::json s = nlohmann::json::parse(*line, nullptr, false);
    ASSERT_TRUE(s.is_object() && s.contains("screen") && s.contains("blocks")) << *line;

    // The two blocks, where the window shows them.
    float ox = s["screen"]["origin"][0], oy = s["screen"]["origin"][1], scale = s["screen"]["scale"];
    ASSERT_EQ(s["blocks"].size(), 2u);
    auto pixel = [&](const nlohmann::json& b) {
        return std::pair<int, int>{int(std::lround(ox + scale * b["pos"][0].get<float>())),
                                   int(std::lround(oy - scale * b["pos"][1].get<float>()))};
    };
    auto from = pixel(s["blocks"][0]), to = pixel(s["blocks"][1]);

    auto window = x_.windowOf(gamePid_);
    ASSERT_TRUE(window) << "no visible window";
    const std::string& wid = *window;
    LiveState live(gamePid_, dump);

    // Press on the first block, drag it in small steps along the row onto the second, release. The game has seen
    // the pointer at the block before the press, and held at the target before the release.
    ASSERT_TRUE(xdotool({"mousemove", "--window", wid, std::to_string(from.first), std::to_string(from.second)}));
    live.afterFrames(2);
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    live.afterFrames(2);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        int x = from.first + (to.first - from.first) * i / steps,
            y = from.second + (to.second - from.second) * i / steps;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the pace of a hand, not a wait for the game
        ASSERT_TRUE(xdotool({"mousemove", "--window", wid, std::to_string(x), std::to_string(y)}));
    }
    live.afterFrames(2);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    auto tiers = [](const nlohmann::json& s) {
        std::vector<int> ids;
        for (const auto& b : s["blocks"]) ids.push_back(b["id"].get<int>());
        return ids;
    };
    nlohmann::json merged = live.until([&](const nlohmann::json& s) { return tiers(s) == std::vector<int>{4}; });

    // Close the window from the keyboard, as a player would.
    xdotool({"windowfocus", wid});
    ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
    auto rc = waitFor(gamePid_, kHung);
    ASSERT_TRUE(rc) << "the game did not close";
    EXPECT_EQ(*rc, 0);
    close(out);

    std::ifstream in(dump);
    ASSERT_TRUE(in) << "no dump at " << dump;
    nlohmann::json end = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(end.is_object());
    EXPECT_EQ(tiers(end), std::vector<int>{4}) << "two tier-3 blocks make one tier-4 block: " << end["blocks"]
                                               << "; while waiting for the merge: " << merged["blocks"];
    EXPECT_TRUE(end["controls"].is_object());
}

// A recorded round watched in the window: started from a file, sped up to 4x with the key, left with Escape.
TEST_F(DesktopEndToEnd, WatchingAReplayAtFourTimesAndLeavingIt) {
    std::string replay = dir_ + "/round.tur", dump = dir_ + "/dump.json";
    {
        std::ostringstream out, err;
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::midend::Runner runner(out, err);
        std::istringstream script(
            "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\n"
            "press -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 20\n"
            "call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\nreplay save " +
            replay + "\n");
        ASSERT_EQ(runner.run(script), tu::midend::Runner::Ok) << err.str();
    }
    int out = -1;
    gamePid_ = spawn({game_, "--prefs", dir_ + "/prefs.db", "--dump-on-exit", dump, "--replay", replay},
                     childEnvironment(display_), &out);
    ASSERT_GT(gamePid_, 0);
    auto window = x_.windowOf(gamePid_);
    ASSERT_TRUE(window) << "no visible window";
    const std::string& wid = *window;
    LiveState live(gamePid_, dump);
    xdotool({"windowfocus", wid});
    ASSERT_TRUE(xdotool({"key", "--window", wid, "4"}));
    // Played on at 4x for more ticks than the time it ran would give at 1x.
    nlohmann::json fast = live.until([](const nlohmann::json& s) {
        return s.contains("watch") && s["watch"]["speed"] == 4 && s["watch"]["ticks"].get<int>() > 150;
    });
    ASSERT_TRUE(fast.contains("watch")) << "the replay was not playing: " << fast.value("state", "no state");
    ASSERT_TRUE(xdotool({"key", "--window", wid, "Escape"}));
    auto rc = waitFor(gamePid_, kHung);
    ASSERT_TRUE(rc) << "Escape did not leave the replay";
    EXPECT_EQ(*rc, 0);
    close(out);

    std::ifstream in(dump);
    ASSERT_TRUE(in) << "no dump at " << dump;
    nlohmann::json end = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(end.is_object() && end.contains("watch"));
    EXPECT_EQ(end["watch"]["speed"], 4);
    EXPECT_GT(end["watch"]["ticks"].get<int>(), 150) << "4x runs four ticks for each real one";
    EXPECT_FALSE(end["watch"]["over"].get<bool>()) << "left before the end";
    EXPECT_EQ(end["scene"], "main");
}

// Quitting with Ctrl+Q in a round and starting the game again: the round comes back as it was, paused.
TEST_F(DesktopEndToEnd, ARoundQuitWithCtrlQComesBackPausedOnTheNextStart) {
    nlohmann::json atScript;
    // The tutorial is marked done in a run of its own: a `pref` in a round's session makes its record unkept.
    ASSERT_TRUE(playKeys("pref int Tut 1\nframes 1\ndump\n", {}).is_object());
    nlohmann::json atQuit = playKeys(
        "frames 1\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\n"
        "drag 0.5 0.5 0.3\nrelease\nwait 0.5\ndump\n",
        {}, &atScript);
    ASSERT_TRUE(atQuit.is_object());
    ASSERT_EQ(atQuit["state"], "PLAYING");
    ASSERT_FALSE(atQuit["blocks"].empty());

    std::string dump = dir_ + "/resumed.json";
    int out = -1;
    gamePid_ = spawn({game_, "--prefs", dir_ + "/keys.db", "--dump-on-exit", dump}, childEnvironment(display_), &out);
    ASSERT_GT(gamePid_, 0);
    auto window = x_.windowOf(gamePid_);
    ASSERT_TRUE(window) << "no visible window";
    const std::string& wid = *window;
    LiveState(gamePid_, dump).afterFrames(60);  // paused: a second of frames changes nothing
    xdotool({"key", "--window", wid, "ctrl+q"});
    auto rc = waitFor(gamePid_, kHung);
    ASSERT_TRUE(rc);
    gamePid_ = -1;
    close(out);
    std::ifstream in(dump);
    nlohmann::json resumed = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(resumed.is_object());
    EXPECT_EQ(resumed["state"], "PAUSING");
    EXPECT_TRUE(resumed["popups"]["POPUP_PAUSE"].get<bool>());
    EXPECT_EQ(resumed["blocks"], atQuit["blocks"]) << "the board as it was at the quit";
    EXPECT_EQ(resumed["round"], atQuit["round"]);
}

// The menu's "watch last round" clicked with the mouse: the kept round plays at 4x, Escape leaves it for the
// menu, and the saved game is what it was before watching.
TEST_F(DesktopEndToEnd, WatchingTheLastRoundFromTheMenuAndLeavingItForTheMenu) {
    ASSERT_TRUE(playKeys("pref int Tut 1\nframes 1\ndump\n", {}).is_object());
    nlohmann::json kept = playKeys(
        "frames 1\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\n"
        "drag 0.5 0.5 0.3\nrelease\nwait 3\ncall GameplayControl.Pause\nwait 1\n"
        "call PopupPause.GotoMenu\nwait 2\ndump\n",
        {});
    ASSERT_TRUE(kept.is_object());

    // Clicks "watch last round" on the menu, waits for the replay to play, presses the keys, waits for `after` to
    // hold, closes the game; the dump it wrote at the end.
    auto watchFromMenu = [&](const std::vector<std::string>& keys,
                             const std::function<bool(const nlohmann::json&)>& after) -> nlohmann::json {
        std::string script = dir_ + "/menu.sim", dump = dir_ + "/watched.json";
        std::ofstream(script) << "wait 1.5\ndump\n";
        int out = -1;
        gamePid_ = spawn({game_, "--prefs", dir_ + "/keys.db", "--dump-on-exit", dump, "--script", script},
                         childEnvironment(display_), &out);
        std::string buf;
        auto line = readLine(out, buf, kHung);
        nlohmann::json menu = line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
        if (!menu.is_object() || !menu["controls"].contains("watch last round")) {
            ADD_FAILURE() << "the menu offers no kept round: " << menu["controls"];
            return {};
        }
        const nlohmann::json& r = menu["controls"]["watch last round"];
        int x = int(r[0].get<float>() + r[2].get<float>() / 2), y = int(r[1].get<float>() + r[3].get<float>() / 2);
        auto window = x_.windowOf(gamePid_);
        if (!window) return {};
        const std::string& wid = *window;
        LiveState live(gamePid_, dump);
        xdotool({"windowfocus", wid});
        xdotool({"mousemove", "--window", wid, std::to_string(x), std::to_string(y)});
        live.afterFrames(2);
        xdotool({"click", "1"});
        live.until([](const nlohmann::json& s) { return s.contains("watch") && s["watch"]["ticks"].get<int>() > 0; });
        for (const std::string& k : keys) {
            xdotool({"key", "--window", wid, k});
            live.afterFrames(2);
        }
        live.until(after);
        xdotool({"key", "--window", wid, "ctrl+q"});
        auto rc = waitFor(gamePid_, kHung);
        close(out);
        if (!rc) return {};
        gamePid_ = -1;
        std::ifstream in(dump);
        return nlohmann::json::parse(in, nullptr, false);
    };
    // The saved record (with the stocks) and the kept rounds stay as they were; the reminders are scheduled
    // anew at every start, so they are not compared.
    // (A dump taken while watching shows the watched round's own store, so the check is made after leaving; the
    // run that closed while watching comes first, so its shutdown is covered too.)
    auto sameSave = [&](nlohmann::json end) {
        for (const char* key : {"Data", "replay.last", "replay.best", "replay.index"})
            EXPECT_EQ(end["prefs"][key], kept["prefs"][key]) << "watching changed " << key;
    };

    nlohmann::json watching = watchFromMenu({"4"}, [](const nlohmann::json& s) {
        return s.contains("watch") && s["watch"]["speed"] == 4 && s["watch"]["ticks"].get<int>() > 60;
    });
    ASSERT_TRUE(watching.is_object() && watching.contains("watch")) << "the click did not start the kept round";
    EXPECT_EQ(watching["watch"].value("kept", false), true);
    EXPECT_EQ(watching["watch"]["speed"], 4);
    EXPECT_GT(watching["watch"]["ticks"].get<int>(), 60);

    nlohmann::json left = watchFromMenu({"Escape"}, [](const nlohmann::json& s) {
        // The menu back, and its offers once the curtain over the new start has lifted.
        return !s.contains("watch") && s["state"] == "MENU" && s["controls"].contains("watch last round");
    });
    ASSERT_TRUE(left.is_object());
    EXPECT_FALSE(left.contains("watch")) << "Escape left the replay for the game";
    EXPECT_EQ(left["state"], "MENU");
    EXPECT_TRUE(left["controls"].contains("watch last round"));
    sameSave(left);
}

}  // namespace
