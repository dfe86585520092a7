// The desktop game in a real X session (Xvfb, input through xdotool): the window's size on a high-DPI screen,
// a replay's mark and bar in the window, and a round started from the keyboard alone. Every check reads the
// game's own state dump (SIGUSR1 asks for one at the next frame), waited for with a deadline that only ends a
// hung run.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/midend/runner.h"
#include "platform/prefs.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_e2e;
using nlohmann::json;

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        const char* exe = std::getenv("TIERUP_DESKTOP_EXE");
        if (!exe) GTEST_SKIP() << "needs Xvfb, xdotool and TIERUP_DESKTOP_EXE";
        game_ = exe;
        char tmpl[] = "/tmp/tierup-window-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        if (pid_ > 0 && !waitFor(pid_, 0)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        x_.stop();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Starts the X screen (geometry, further Xvfb options), then the game with these arguments and a dump
    // file.
    bool startGame(const std::string& screen, const std::vector<std::string>& xvfbOptions,
                   std::vector<std::string> args) {
        if (std::string why = x_.start(screen, xvfbOptions); !why.empty()) {
            skipped_ = why;
            return false;
        }
        dump_ = dir_ + "/dump.json";
        args.insert(args.begin(), {game_, "--prefs", dir_ + "/prefs.db", "--dump-on-exit", dump_});
        pid_ = spawn(args, childEnvironment(x_.name()), &out_);
        if (pid_ <= 0) return false;
        auto w = x_.windowOf(pid_);
        if (!w) return false;
        window_ = *w;
        x_.xdotool({"windowfocus", window_});
        return true;
    }

    // The game's state at a frame after now: asks for a dump and reads it once it is written.
    json dumpNow() {
        std::error_code ec;
        fs::remove(dump_, ec);
        kill(pid_, SIGUSR1);
        for (auto until = Clock::now() + std::chrono::seconds(120); Clock::now() < until;) {
            std::ifstream in(dump_);
            if (in) {
                json j = json::parse(in, nullptr, false);
                if (j.is_object()) return j;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return json();
    }
    // Dumps until `ok` holds (or the deadline); the last dump.
    json until(const std::function<bool(const json&)>& ok) {
        json s;
        for (auto end = Clock::now() + std::chrono::seconds(120); Clock::now() < end;) {
            s = dumpNow();
            if (s.is_object() && ok(s)) return s;
        }
        return s;
    }
    // Clicks the middle of a rectangle [x, y, w, h] of output pixels (the window's own, at scale 1 here).
    void click(const json& r) {
        int x = int(r[0].get<float>() + r[2].get<float>() / 2), y = int(r[1].get<float>() + r[3].get<float>() / 2);
        x_.xdotool({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
        x_.xdotool({"click", "1"});
    }
    static bool drew(const json& s, const std::string& text) {
        for (const json& d : s["drawn"])
            if (d["text"] == text) return true;
        return false;
    }

    XDisplay x_;
    std::string game_, dir_, dump_, window_, skipped_;
    pid_t pid_ = -1;
    int out_ = -1;
};

// The window opens at the screen's scale: the default 540 x 960 points are twice as many pixels on a 4K
// screen at 192 dpi (cut to 85 % of its height), and a control there takes presses over twice as many pixels.
TEST_F(DesktopWindow, TheWindowOpensAtTheScreensScale) {
    struct Case {
        const char* screen;
        const char* dpi;
        int height;
    } cases[] = {{"3840x2160x24", "192", 1836}, {"3840x2160x24", "96", 960}};
    for (const Case& c : cases) {
        std::string script = dir_ + "/menu.sim";
        std::ofstream(script) << "pref int Tut 1\nframes 2\n";
        if (!startGame(c.screen, {"-dpi", c.dpi}, {"--script", script})) {
            if (!skipped_.empty()) GTEST_SKIP() << skipped_;
            FAIL() << "the game did not start";
        }
        json s = until([](const json& j) { return j.contains("screen"); });
        ASSERT_TRUE(s.contains("screen")) << "no dump";
        EXPECT_EQ(s["screen"]["size"][1], c.height) << c.dpi << " dpi";
        EXPECT_NEAR(s["screen"]["size"][0].get<double>() / c.height, 9.0 / 16.0, 0.01);
        x_.xdotool({"key", "--window", window_, "ctrl+q"});
        ASSERT_TRUE(waitFor(pid_, 60)) << "the game did not close";
        pid_ = -1;
        close(out_);
        out_ = -1;
        x_.stop();
    }
}

// A replay in the window says it is one: the REPLAY mark with the speed (PAUSED while paused), a bar with
// pause, the speeds and close, clear of the round's board and of its counters along the top; clicks on the
// bar work.
TEST_F(DesktopWindow, AReplayShowsItsMarkAndABarThatWorks) {
    std::string replay = dir_ + "/round.tur";
    {
        std::ostringstream out, err;
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::midend::Runner runner(out, err);
        std::istringstream script(
            "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\n"
            "press -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 40\n"
            "call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 1\nreplay save " +
            replay + "\n");
        ASSERT_EQ(runner.run(script), tu::midend::Runner::Ok) << err.str();
    }
    if (!startGame("800x1200x24", {}, {"--size", "540x960", "--replay", replay})) {
        if (!skipped_.empty()) GTEST_SKIP() << skipped_;
        FAIL() << "the game did not start";
    }
    json s = until([](const json& j) { return j.contains("watch") && j["state"] == "PLAYING" && drew(j, "REPLAY"); });
    ASSERT_TRUE(s.contains("watch")) << "not watching";
    EXPECT_TRUE(drew(s, "REPLAY"));
    EXPECT_TRUE(drew(s, "1\u00d7")) << "the mark shows the speed";
    float scale = s["screen"]["scale"], originY = s["screen"]["origin"][1];
    float boardBottom = originY + 4.1f * scale, hudBottom = originY - 5.45f * scale;
    for (const char* label : {"pause", "1\u00d7", "2\u00d7", "4\u00d7", "close"}) {
        ASSERT_TRUE(s["controls"].contains(label)) << label << " in " << s["controls"];
        const json& r = s["controls"][label];
        EXPECT_GE(r[1].get<float>(), boardBottom) << label << " covers the board";
        EXPECT_TRUE(r[1].get<float>() >= boardBottom || r[1].get<float>() + r[3].get<float>() <= hudBottom)
            << label << " covers the counters";
        EXPECT_GE(r[3].get<float>(), 44) << label;
    }
    click(s["controls"]["2\u00d7"]);
    json fast = until([](const json& j) { return j["watch"]["speed"] == 2; });
    EXPECT_EQ(fast["watch"]["speed"], 2);
    EXPECT_TRUE(drew(fast, "2\u00d7"));
    click(fast["controls"]["pause"]);
    json paused = until([](const json& j) { return j["watch"]["speed"] == 0 && drew(j, "PAUSED"); });
    EXPECT_EQ(paused["watch"]["speed"], 0);
    EXPECT_TRUE(drew(paused, "PAUSED"));
    EXPECT_TRUE(paused["controls"].contains("play")) << "the pause control now goes on";
    EXPECT_EQ(dumpNow()["watch"]["ticks"], paused["watch"]["ticks"]) << "paused, the replay stands still";
    click(paused["controls"]["close"]);
    auto rc = waitFor(pid_, 60);
    ASSERT_TRUE(rc) << "close did not close the replay";
    EXPECT_EQ(*rc, 0);
    pid_ = -1;
}

// With the keyboard alone: Tab brings the focus to the menu's first control (PLAY), Return presses it, and a
// round starts; on the pause popup, Tab and Space reach its controls the same way.
TEST_F(DesktopWindow, TheKeyboardAloneStartsARound) {
    std::string script = dir_ + "/menu.sim";
    std::ofstream(script) << "pref int Tut 1\nframes 2\n";
    if (!startGame("800x1200x24", {}, {"--size", "540x960", "--script", script})) {
        if (!skipped_.empty()) GTEST_SKIP() << skipped_;
        FAIL() << "the game did not start";
    }
    json menu = until([](const json& j) { return j["state"] == "MENU" && j["controls"].contains("PopupMenu.Play"); });
    ASSERT_EQ(menu["state"], "MENU");
    x_.xdotool({"key", "--window", window_, "Tab"});
    x_.xdotool({"key", "--window", window_, "Return"});
    json round = until([](const json& j) { return j["state"] == "PLAYING"; });
    EXPECT_EQ(round["state"], "PLAYING") << "Tab then Return pressed PLAY";
    // Escape pauses; the popup's first control (CONTINUE) is reached with Tab and pressed with Space.
    x_.xdotool({"key", "--window", window_, "Escape"});
    json pausedState = until([](const json& j) { return j["state"] == "PAUSING"; });
    ASSERT_EQ(pausedState["state"], "PAUSING");
    json popup = until([](const json& j) { return j["controls"].contains("PopupPause.Continue"); });
    x_.xdotool({"key", "--window", window_, "Tab"});
    x_.xdotool({"key", "--window", window_, "space"});
    json back = until([](const json& j) { return j["state"] == "PLAYING"; });
    EXPECT_EQ(back["state"], "PLAYING") << "Tab then Space pressed CONTINUE";
    x_.xdotool({"key", "--window", window_, "ctrl+q"});
    ASSERT_TRUE(waitFor(pid_, 60));
    pid_ = -1;
}

}  // namespace
