// The game against a real score server: rounds played headless by the runner (`tierup-sim --server URL`, driven
// line by line as a player's inputs) reach the shared board with the score the server computed; a submission
// made while the server is down is sent once it is back, even after the game was restarted; a claimed score the
// replay does not reach is refused, and the game shows why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

// The headless game as a child process, fed commands on stdin and read one dump at a time.
class Game {
public:
    Game(int port, const std::vector<std::string>& extra, const std::string& name) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {TIERUP_SIM_EXE, "--server", "http://127.0.0.1:" + std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("-");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            setenv("TIERUP_PLAYER_NAME", name.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Game() { quit(); }

    void send(const std::string& line) {
        std::string l = line + "\n";
        ASSERT_EQ(write(to_, l.data(), l.size()), ssize_t(l.size()));
    }
    // One dump (the runner flushes after each); null JSON when the game ended or stalled.
    json dump() {
        send("dump");
        std::string line;
        char c;
        pollfd p{from_, POLLIN, 0};
        while (poll(&p, 1, 20000) > 0 && read(from_, &c, 1) == 1 && c != '\n') line += c;
        return json::parse(line, nullptr, false);
    }
    // Steps the game until `done` holds for a dump, for at most `seconds` of real time; the last dump.
    json until(const std::function<bool(const json&)>& done, double seconds = 30) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        json s = dump();
        while (!s.is_discarded() && !done(s) && std::chrono::steady_clock::now() < end) {
            send("frames 30");
            s = dump();
        }
        return s;
    }
    void quit() {
        if (pid_ <= 0) return;
        close(to_);
        int status = 0;
        waitpid(pid_, &status, 0);
        close(from_);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

const json& lastResult(const json& s) {
    static const json none;
    const json& r = s["server"]["results"];
    return r.empty() ? none : r.back();
}

bool settled(const json& s) {
    const json& r = lastResult(s);
    return r.is_object() && (r["status"] == "accepted" || r["status"] == "rejected");
}

// A round as a player plays it: Play, a few drags of the bottom row's blocks, then the lines rise until the
// board is full and the lose popup opens.
void playRound(Game& g, const std::string& play = "call PopupMenu.Play") {
    g.send(play);
    g.send("wait 1");
    for (int x = 0; x < 5; ++x) {
        float wx = float(x) - 2.5f;
        g.send("press " + std::to_string(wx) + " -3.5");
        g.send("drag " + std::to_string(wx + 1) + " -2.5 0.3");
        g.send("release");
        g.send("wait 0.5");
    }
    g.send("wait 240");
}

class GameClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start()); }
    bool start(int port = 0) {
        std::vector<std::string> args = {
            "--db", dir.path() + "/board.db", "--temp", dir.path(),     "--workers", "2", "--rate-address",
            "0",    "--rate-register",        "0",      "--rate-token", "0"};
        if (port) args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
        return server.start(args);
    }
    static void signIn(Game& g) {
        g.send("pref int Tut 1");
        g.send("load main");
        g.send("call CloudServicesScript.joinLeaderboardPressed");
        json s = g.until([](const json& s) { return s["server"]["signedIn"] == true; });
        ASSERT_EQ(s["server"]["signedIn"], true) << s.dump();
        ASSERT_EQ(s["prefs"]["PLAY_SERVICES_REGISTERED"], 1);
        EXPECT_FALSE(s["prefs"].contains("server.token")) << "the token is a secret: never in the dump";
    }
    json board(const std::string& query) { return request(server.port(), "GET", "/api/board?" + query).json(); }

    TempDir dir;
    ServerProcess server;
};

TEST_F(GameClient, ARoundPlayedHeadlessIsOnTheSharedBoardWithTheServersScore) {
    Game g(server.port(), {}, "Headless Hero");
    signIn(g);
    playRound(g);
    json s = g.until(settled);
    ASSERT_EQ(s["popups"]["POPUP_LOSE"], true);
    int64_t score = s["round"]["score"];
    ASSERT_GT(score, 0);
    json r = lastResult(s);
    ASSERT_EQ(r["status"], "accepted") << r.dump();
    EXPECT_EQ(r["score"], score) << "the server computed the score the game showed";
    EXPECT_EQ(s["server"]["outbox"], 0);

    json top = board("board=alltime&limit=10");
    ASSERT_EQ(top["entries"].size(), 1u) << top.dump();
    EXPECT_EQ(top["entries"][0]["name"], "Headless Hero");
    EXPECT_EQ(top["entries"][0]["score"], score);
    EXPECT_EQ(board("board=daily")["entries"].size(), 0u) << "a normal round is not on the daily board";

    // The board screen: the shared board, the player's rank, and an entry's replay fetched to watch.
    g.send("server boards");
    s = g.until([](const json& s) { return !s["server"]["boards"]["alltime"].empty(); });
    EXPECT_EQ(s["server"]["boards"]["alltime"][0]["score"], score);
    EXPECT_EQ(s["server"]["boards"]["rank"], 1);
    int64_t entry = r["entry"];
    g.send("server watch " + std::to_string(entry));
    s = g.until([](const json& s) { return s["server"]["watch"]["bytes"] > 0; });
    EXPECT_EQ(s["server"]["watch"]["entry"], entry);
    Reply replay = request(server.port(), "GET", "/api/entries/" + std::to_string(entry) + "/replay");
    EXPECT_EQ(s["server"]["watch"]["bytes"], replay.body.size());
}

TEST_F(GameClient, TheDailyControlPlaysTheDaysRoundOntoTheDailyBoard) {
    Game g(server.port(), {}, "Daily Dora");
    signIn(g);
    playRound(g, "call PopupMenu.PlayDaily");
    json s = g.until(settled);
    ASSERT_EQ(lastResult(s)["status"], "accepted") << lastResult(s).dump();
    json daily = board("board=daily");
    ASSERT_EQ(daily["entries"].size(), 1u) << daily.dump();
    EXPECT_EQ(daily["entries"][0]["score"], s["round"]["score"]);
    EXPECT_EQ(daily["entries"][0]["name"], "Daily Dora");
}

TEST_F(GameClient, APlayerWithProgressPlaysTheDailyFromItsFixedStartAndGoesOnFromTheirOwn) {
    Game g(server.port(), {}, "Steady Sam");
    signIn(g);
    playRound(g);
    json s = g.until(settled, 120);
    ASSERT_EQ(lastResult(s)["status"], "accepted") << lastResult(s).dump();
    json own = json::parse(s["prefs"]["Data"].get<std::string>());
    const json fresh = {{"totalCoins", 0}, {"bombCount", 2}, {"TimeCount", 2}, {"ScessorsCount", 2}, {"StarCount", 1}};
    bool ownStart = false;
    for (const auto& [field, value] : fresh.items()) ownStart = ownStart || own[field] != value;
    ASSERT_TRUE(ownStart) << "after a round the player's start is their own: " << own.dump();

    g.send("call PopupLose.Home");
    g.send("wait 2");
    playRound(g, "call PopupMenu.PlayDaily");
    s = g.until([&](const json& s) { return s["server"]["results"].size() >= 2 && settled(s); }, 120);
    ASSERT_EQ(lastResult(s)["status"], "accepted") << s["server"].dump();
    json daily = board("board=daily");
    ASSERT_EQ(daily["entries"].size(), 1u) << "ranked from the day's start, not the player's own";

    g.send("call PopupLose.Home");
    g.send("wait 2");
    playRound(g);
    s = g.until([&](const json& s) { return s["server"]["results"].size() >= 3 && settled(s); }, 120);
    EXPECT_EQ(lastResult(s)["status"], "accepted")
        << "the third round went on from the player's own progress: " << s["server"].dump();
}

TEST_F(GameClient, ChangesTheServerDidNotSeeGiveWayToItsProgressAtTheNextRankedRound) {
    std::string prefs = dir.path() + "/prefs.db";
    {
        Game g(server.port(), {"--prefs", prefs}, "Wheel Winnie");
        signIn(g);
        playRound(g);
        json s = g.until(settled, 120);
        ASSERT_EQ(lastResult(s)["status"], "accepted") << lastResult(s).dump();
        g.quit();
    }
    // Between the games, the saved record gains what no record shows (as the wheel or a round offline would).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(prefs.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET sval = json_set(sval, '$.bombCount', 77) WHERE key = 'Data'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
    Game g(server.port(), {"--prefs", prefs}, "Wheel Winnie");
    g.send("load main");
    json s = g.until([](const json& s) { return s["server"]["signedIn"] == true; });
    g.send("frames 5");  // the issued rounds arrive, with the progress the server holds
    playRound(g);
    s = g.until(settled, 120);
    EXPECT_EQ(lastResult(s)["status"], "accepted") << s["server"].dump();
    EXPECT_NE(json::parse(s["prefs"]["Data"].get<std::string>())["bombCount"], 77);
}

TEST_F(GameClient, ASubmissionMadeWhileTheServerIsDownIsSentWhenItIsBackEvenAfterARestart) {
    std::string prefs = dir.path() + "/prefs.db";
    int port = server.port();
    int64_t score = 0;
    {
        Game g(port, {"--prefs", prefs}, "Offline Olga");
        signIn(g);
        g.send("frames 5");  // the issued rounds arrive
        server.stop();
        playRound(g);
        json s = g.until([](const json& s) { return s["popups"]["POPUP_LOSE"] == true; });
        s = g.until([](const json&) { return false; }, 0.5);  // retries meet a closed port
        score = s["round"]["score"];
        EXPECT_EQ(s["server"]["outbox"], 1) << "kept, not lost";
        EXPECT_EQ(lastResult(s)["status"], "queued");
        g.quit();
    }
    ASSERT_TRUE(start(port));
    Game g(port, {"--prefs", prefs}, "Offline Olga");
    g.send("load main");  // a registered player is signed in again at start, and the outbox goes out
    json s = g.until(settled);
    ASSERT_EQ(lastResult(s)["status"], "accepted") << s["server"].dump();
    EXPECT_EQ(s["server"]["outbox"], 0);
    json top = board("board=alltime");
    ASSERT_EQ(top["entries"].size(), 1u);
    EXPECT_EQ(top["entries"][0]["score"], score);
    EXPECT_EQ(top["entries"][0]["name"], "Offline Olga");
}

TEST_F(GameClient, AClaimTheReplayDoesNotReachIsRefusedAndTheGameShowsWhy) {
    Game g(server.port(), {}, "Cheeky Chad");
    signIn(g);
    g.send("frames 5");
    // Signed out for the round, so the lose popup submits nothing; the claim comes afterwards, by hand.
    g.send("call CloudServicesScript.play_services_register_pressed");
    json s = g.until([](const json& s) { return s["prefs"]["PLAY_SERVICES_REGISTERED"] == 0; });
    playRound(g);
    g.send("call CloudServicesScript.SubmitScore 99999");
    g.send("call CloudServicesScript.joinLeaderboardPressed");
    s = g.until(settled);
    json r = lastResult(s);
    ASSERT_EQ(r["status"], "rejected") << r.dump();
    EXPECT_EQ(r["claimed"], 99999);
    EXPECT_NE(r["reason"].get<std::string>().find("not the claimed 99999"), std::string::npos) << r.dump();
    EXPECT_EQ(board("board=alltime")["entries"].size(), 0u);
}

}  // namespace
