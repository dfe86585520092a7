// The shared board end to end: a score server on 127.0.0.1 with the game's own verifier, the desktop game on it
// under Xvfb, and a player who signs in, plays a round and watches it from the board, all with real X input.
//
// Run through tests/desktop/end_to_end.sh (ctest desktop.shared_board), which skips it where Xvfb or xdotool are
// missing. The game's state is read from its --dump-on-exit file, written anew at each SIGUSR1.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/desktop/curl_http.h"
#include "platform/pref_store.h"
#include "platform/replay_store.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "server/support/server_harness.h"
#include "services/server_game_services.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_e2e;
using nlohmann::json;

constexpr const char* kName = "Window Player";

class SharedBoardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const char* exe = std::getenv("TIERUP_DESKTOP_EXE");
        if (!exe) GTEST_SKIP() << "needs TIERUP_DESKTOP_EXE";
        game_ = exe;
        if (std::string why = x_.start("800x1200x24"); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(
            server_.start({"--db", dir_.path() + "/board.db", "--verifier", TIERUP_SIM_EXE, "--workers", "1",
                           "--rate-address", "0", "--rate-register", "0", "--rate-token", "0", "--temp", dir_.path()}));
        // A player who has done the tutorial and seen the rate-us panel: the round and the lose popup come as is.
        tu::SqlitePrefStore prefs(dir_.path() + "/prefs.db");
        prefs.setInt("Tut", 1);
        prefs.setInt("first", 1);
        ASSERT_TRUE(prefs.flush());
    }
    void TearDown() override {
        if (pid_ > 0 && !waitFor(pid_, 0)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool startGame() {
        std::vector<std::string> env;
        for (const std::string& v : childEnvironment(x_.name()))
            if (v.rfind("TIERUP_", 0) != 0 && v.rfind("XDG_DATA_HOME=", 0) != 0) env.push_back(v);
        for (const char* v : {"TIERUP_ADS_REWARDED=none", "TIERUP_ADS_INTERSTITIAL=none", "TIERUP_ADS_BANNER=none"})
            env.push_back(v);
        env.push_back(std::string("TIERUP_PLAYER_NAME=") + kName);
        env.push_back("XDG_DATA_HOME=" + dir_.path());  // the game's log and outboxes stay in the test's folder
        pid_ = spawn({game_, "--prefs", dir_.path() + "/prefs.db", "--size", "540x960", "--dump-on-exit", dump_,
                      "--server", "http://127.0.0.1:" + std::to_string(server_.port())},
                     env);
        if (pid_ <= 0) return false;
        live_ = LiveState(pid_, dump_);
        auto w = x_.windowOf(pid_);
        if (w) window_ = *w;
        return w.has_value();
    }

    // The game's state at its next frame.
    json state() { return live_.now(); }
    // The first state `ready` holds of; the last one seen when the game stopped answering or ended without it.
    json until(const std::function<bool(const json&)>& ready, int line = __builtin_LINE()) {
        json s = live_.until(ready);
        if (!(s.is_object() && ready(s))) std::fprintf(stderr, "the wait at line %d ended without its state\n", line);
        return s;
    }

    // The pointer is moved and the game has seen it there: a press that follows lands where it points.
    void moveTo(float x, float y) {
        x_.xdotool({"mousemove", "--window", window_, std::to_string(int(x)), std::to_string(int(y))});
        live_.afterFrames(1);
    }
    // A click in the middle of a rectangle [x, y, w, h] in window pixels.
    bool click(const json& rect) {
        if (!rect.is_array() || rect.size() != 4) return false;
        moveTo(rect[0].get<float>() + rect[2].get<float>() / 2, rect[1].get<float>() + rect[3].get<float>() / 2);
        return x_.xdotool({"click", "1"}).has_value();
    }
    bool clickControl(const json& s, const std::string& name) {
        return s.contains("controls") && s["controls"].contains(name) && click(s["controls"][name]);
    }
    // Presses the block at one cell and drags it in small steps onto another, as a player's hand does.
    void drag(const json& s, const json& from, const json& to) {
        float ox = s["screen"]["origin"][0], oy = s["screen"]["origin"][1], scale = s["screen"]["scale"];
        auto px = [&](const json& b) { return ox + scale * b["pos"][0].get<float>(); };
        auto py = [&](const json& b) { return oy - scale * b["pos"][1].get<float>(); };
        moveTo(px(from), py(from));
        x_.xdotool({"mousedown", "1"});
        live_.afterFrames(1);
        for (int i = 1; i <= 8; ++i)
            moveTo(px(from) + (px(to) - px(from)) * float(i) / 8, py(from) + (py(to) - py(from)) * float(i) / 8);
        x_.xdotool({"mouseup", "1"});
    }
    void key(const std::string& k) { x_.xdotool({"key", "--window", window_, k}); }

    // Two equal single blocks side by side or one above the other, at rest: a merge for the dragging.
    static std::optional<std::pair<json, json>> equalNeighbours(const json& s) {
        for (const json& a : s["blocks"])
            for (const json& b : s["blocks"]) {
                auto single = [](const json& x) { return !x["moving"].get<bool>() && x["partners"].empty(); };
                int dc = std::abs(a["cell"][0].get<int>() - b["cell"][0].get<int>());
                int dr = std::abs(a["cell"][1].get<int>() - b["cell"][1].get<int>());
                if (a["id"] == b["id"] && dc + dr == 1 && single(a) && single(b)) return std::pair{a, b};
            }
        return std::nullopt;
    }

    // Plays the round the way a hurried player does: a merge or two by hand, and the next line called in whenever
    // the control allows, until the rising lines lose it. The state at the lose popup; else the last state seen,
    // when the game stopped answering or its own clock ran far past any round's length (a round that never ends).
    json playToTheEnd(int& drags) {
        constexpr double kLongestRound = 600;  // game seconds; hurried, a round ends in well under a minute
        json s = state();
        if (!s.is_object()) return s;
        const double until = s["realTime"].get<double>() + kLongestRound;
        while (s.is_object() && !s["popups"]["POPUP_LOSE"].get<bool>() && s["realTime"].get<double>() < until) {
            if (s["state"] == "PLAYING") {
                if (s["round"]["nextButton"].get<bool>())
                    clickControl(s, "GameplayControl.nextButton");
                else if (auto pair = equalNeighbours(s); pair && drags < 2 && ++drags)
                    drag(s, pair->first, pair->second);
            }
            s = live_.afterFrames(2);
        }
        return s;
    }

    // The shared board's first entry, once there is one (the verifier has accepted the round).
    json firstEntry() {
        auto end = Clock::now() + std::chrono::duration<double>(kHung);
        do {
            json b = server_test::request(server_.port(), "GET", "/api/board?board=alltime&limit=10").json();
            if (b.is_object() && !b["entries"].empty()) return b["entries"][0];
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < end);
        return {};
    }

    // What the game's own headless runner says of a record: its verdict line.
    json verify(const std::string& bytes) {
        std::string file = dir_.path() + "/entry.tur", out = dir_.path() + "/verdict.json";
        std::ofstream(file, std::ios::binary) << bytes;
        int fd = -1;
        pid_t pid = spawn({TIERUP_SIM_EXE, "--verify", file}, childEnvironment(x_.name()), &fd);
        std::string buf;
        auto line = pid > 0 ? readLine(fd, buf, kHung) : std::nullopt;
        if (fd >= 0) close(fd);
        if (pid > 0 && !waitFor(pid, kHung)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        return line ? json::parse(*line, nullptr, false) : json();
    }

    // What the game says of the shared board (in `s`, else asked now), and the end of its log, for a failure's
    // message.
    std::string diagnosis(json s = json()) {
        if (s.is_null()) s = state();
        std::string exited;
        if (int status = 0; pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited = WIFEXITED(status) ? "the game exited with " + std::to_string(WEXITSTATUS(status))
                                       : "the game was ended by signal " + std::to_string(WTERMSIG(status));
            pid_ = -1;
        }
        std::ifstream in(dir_.path() + "/tierup/tierup.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return exited + (s.is_object() ? s["server"].dump() : std::string("no state")) + "\n" +
               all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
    }

    XDisplay x_;
    server_test::TempDir dir_;
    server_test::ServerProcess server_;
    std::string game_, window_, dump_ = dir_.path() + "/state.json";
    pid_t pid_ = -1;
    LiveState live_;
};

TEST_F(SharedBoardEndToEnd, ARoundPlayedInTheWindowIsOnTheBoardWithTheServersScoreAndIsWatchedFromIt) {
    ASSERT_TRUE(startGame()) << "no game window";
    json menu = until([](const json& s) { return s["state"] == "MENU" && s.contains("server"); });
    ASSERT_EQ(menu["state"], "MENU");
    EXPECT_FALSE(menu["server"]["signedIn"].get<bool>());

    // Sign-in through the menu's control registers the player, and a round is issued to the game.
    ASSERT_TRUE(clickControl(menu, "CloudServicesScript.play_services_register_pressed"));
    json in = until([](const json& s) { return s["server"]["signedIn"] && s["server"]["roundInHand"]; });
    ASSERT_TRUE(in["server"]["signedIn"].get<bool>()) << in["server"];
    EXPECT_EQ(in["server"]["name"], kName);
    ASSERT_TRUE(in["server"]["roundInHand"].get<bool>());

    ASSERT_TRUE(clickControl(in, "PopupMenu.Play"));
    ASSERT_EQ(until([](const json& s) { return s["state"] == "PLAYING"; })["state"], "PLAYING");
    int drags = 0;
    json lost = playToTheEnd(drags);
    ASSERT_TRUE(lost.is_object()) << "the game stopped answering in the round: " << diagnosis();
    ASSERT_TRUE(lost["popups"]["POPUP_LOSE"].get<bool>())
        << "the round did not end: " << lost["state"] << " at " << lost["realTime"] << " s, " << lost["round"];
    int64_t shown = lost["round"]["score"];

    // On the server: the round's entry, of this player, with the score the verifier computed from the replay.
    json entry = firstEntry();
    ASSERT_TRUE(entry.is_object()) << "no entry on the shared board: " << diagnosis();
    EXPECT_EQ(entry["name"], kName);
    EXPECT_EQ(entry["player"], in["server"]["player"]);
    server_test::Reply replay =
        server_test::request(server_.port(), "GET", "/api/entries/" + entry["entry"].dump() + "/replay");
    ASSERT_EQ(replay.status, 200);
    json verdict = verify(replay.body);
    ASSERT_TRUE(verdict.is_object()) << "the runner gave no verdict";
    EXPECT_TRUE(verdict["valid"].get<bool>()) << verdict;
    EXPECT_EQ(entry["score"], verdict["score"]) << "the board shows the score the replay reaches";
    EXPECT_EQ(entry["score"].get<int64_t>(), shown) << "the score the lose popup showed, after " << drags << " drags";
    // The replay on the board is the round the game kept as its last one.
    json atLose = until([](const json& s) { return s["prefs"].contains("replay.last"); });
    auto kept = tu::fromBase64(atLose["prefs"].value("replay.last", std::string()));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(std::string(kept->begin(), kept->end()), replay.body);

    // The board screen shows the entry, the rank and the round's fate.
    ASSERT_TRUE(clickControl(atLose, "PopupLose.Home"));
    json home = until([](const json& s) { return s["controls"].contains("PopupMenu.JoinLeaderboard"); });
    ASSERT_TRUE(home.is_object()) << "the game stopped answering after Home: " << diagnosis(home);
    ASSERT_TRUE(clickControl(home, "PopupMenu.JoinLeaderboard"))
        << home["state"] << " " << home["controls"] << " " << home["popups"];
    std::string line = "1.  " + std::to_string(shown) + "   " + kName;
    // The line, and its watch control once the frame that shows it has been drawn.
    json board = until([&](const json& s) {
        for (const json& w : s["server"]["boardWatch"])
            if (w["line"] == line) return true;
        return false;
    });
    std::vector<std::string> lines = board["server"]["lines"];
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << board["server"]["lines"];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Your rank: 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Last round: " + std::to_string(shown) + ", on the board"),
              lines.end());

    // "watch" on the entry plays its replay in the window: 4x, pause, and back to the menu with the save untouched.
    json watch;
    for (const json& w : board["server"]["boardWatch"])
        if (w["line"] == line) watch = w["rect"];
    ASSERT_TRUE(click(watch)) << "no watch control on the entry's line";
    json watching = until([](const json& s) { return s.contains("watch"); });
    ASSERT_TRUE(watching.contains("watch")) << "the replay player did not open";
    EXPECT_TRUE(watching["watch"]["kept"].get<bool>()) << "left for the menu, not by closing the game";
    EXPECT_FALSE(watching["server"]["boardShown"].get<bool>()) << "the board made way for the replay";
    key("4");
    json fast = until([](const json& s) { return s["watch"]["speed"] == 4; });
    EXPECT_EQ(fast["watch"]["speed"], 4);
    key("space");
    json paused = until([](const json& s) { return s["watch"]["speed"] == 0; });
    EXPECT_EQ(live_.afterFrames(20)["watch"]["ticks"], paused["watch"]["ticks"]) << "paused, the replay stands still";
    key("Escape");
    json back = until([](const json& s) { return !s.contains("watch") && s["state"] == "MENU"; });
    EXPECT_FALSE(back.contains("watch")) << "Escape left the replay";
    EXPECT_EQ(back["state"], "MENU");
    for (const char* k : {"Data", "replay.last", "replay.index"})
        EXPECT_EQ(back["prefs"][k], atLose["prefs"][k]) << "watching changed " << k;

    key("ctrl+q");
    auto rc = waitFor(pid_, kHung);
    ASSERT_TRUE(rc) << "the game did not close";
    EXPECT_EQ(*rc, 0);
    pid_ = -1;
    tu::SqlitePrefStore saved(dir_.path() + "/prefs.db");
    EXPECT_FALSE(saved.getString("server.token").empty()) << "the sign-in is kept for the next start";
    EXPECT_EQ(saved.getString("server.outbox"), "[]") << "nothing left to send";
}

// The desktop's client (libcurl) and a real server: a round whose record is over the server's size cap is refused
// at once with a reason the player can read, and the round behind it in the outbox still reaches the server.
TEST(SharedBoardClient, ARecordOverTheServersCapIsRefusedWithItsReasonAndHoldsUpNothing) {
    server_test::TempDir dir;
    server_test::ServerProcess server;
    ASSERT_TRUE(server.start({"--db", dir.path() + "/board.db", "--verifier", TIERUP_SIM_EXE, "--rate-address", "0",
                              "--rate-register", "0", "--rate-token", "0", "--temp", dir.path()}));
    server_test::Account player = server_test::registerPlayer(server.port(), "Long Sitting");
    ASSERT_FALSE(player.token.empty());
    std::string big = server_test::newRound(server.port(), player.token).first,
                small = server_test::newRound(server.port(), player.token).first;
    tu::rt().reset();
    tu::MemoryPrefStore store;
    store.setString(tu::ServerGameServices::kTokenKey, player.token);
    json outbox = json::array();
    outbox.push_back({{"round", big}, {"claimed", 5}, {"replay", std::string(2 * 300 * 1024, 'a')}});
    outbox.push_back({{"round", small}, {"claimed", 5}, {"replay", "0102"}});
    store.setString(tu::ServerGameServices::kOutboxKey, outbox.dump());
    {
        tu::desktop::CurlHttp http("http://127.0.0.1:" + std::to_string(server.port()));
        tu::ServerGameServices games(http, "Long Sitting", &store);
        games.initialise(true, true, true);
        // Each step is a frame of 25 ms of the game's time; the server's answers come when they come.
        for (auto end = Clock::now() + std::chrono::duration<double>(kHung);
             games.outboxSize() > 0 && Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            tu::rt().frame(0.025);
            tu::tickServices();
            games.tick();
        }
        EXPECT_EQ(games.outboxSize(), 0u) << "both rounds settled";
        std::map<std::string, tu::ServerGameServices::Result> fate;
        for (const auto& r : games.results()) fate[r.round] = r;
        EXPECT_EQ(fate[big].status, "rejected");
        EXPECT_NE(fate[big].reason.find("larger than the server takes"), std::string::npos) << fate[big].reason;
        EXPECT_EQ(fate[small].status, "rejected") << "not a record: the server's own reason";
        EXPECT_EQ(fate[small].reason.rfind("the replay is unreadable", 0), 0u) << fate[small].reason;
    }
    tu::clearMainThreadQueue();
    tu::rt().reset();
}

}  // namespace
