// The board panel's "watch" controls: a click on one runs its own line's action and nothing else, a click on
// the rest of the panel still closes it, and on the shared board the entry's record reaches the front end's player.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "frontends/draw/scene_drawer.h"
#include "frontends/draw/server_board_overlay.h"
#include "platform/http_client.h"
#include "platform/pref_store.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "services/server_game_services.h"

namespace tu::draw {
namespace {

constexpr int kW = 360, kH = 640;

class BoardWatchTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override {
        rt().reset();
        ASSERT_TRUE(target_.ok());
    }
    void TearDown() override { rt().reset(); }

    desktop::testing::SoftwareTarget target_{kW, kH};
    SceneDrawer drawer_;
    PointerRouter router_;
};

TEST_F(BoardWatchTest, AWatchControlRunsItsOwnLineAndTheRestOfThePanelCloses) {
    std::vector<int> watched;
    int closed = 0;
    Overlay o;
    o.board = true;
    o.boardLines = {"ALL TIME", "1.  120   Ann", "2.  90   Bob"};
    o.boardWatch = {nullptr, [&] { watched.push_back(1); }, [&] { watched.push_back(2); }};
    o.closeBoard = [&] { ++closed; };
    drawer_.draw(target_.canvas(), &o);

    // The watch controls, found by scanning the panel's right half: one band per watchable line.
    std::vector<std::pair<float, int>> found;  // pixel row, line
    for (float y = 0; y < kH; y += 1) {
        Hit h = drawer_.pick(kW * 0.8f, y);
        if (h.kind == HitKind::BoardWatch && (found.empty() || found.back().second != h.index))
            found.push_back({y, h.index});
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].second, 1);
    EXPECT_EQ(found[1].second, 2);

    float y2 = found[1].first + 2;
    router_.down(drawer_, kW * 0.8f, y2);
    router_.up(drawer_, kW * 0.8f, y2);
    EXPECT_EQ(watched, std::vector<int>{2});
    EXPECT_EQ(closed, 0) << "watching does not close the board";

    // Pressed on one line's control and released on the other's: neither runs.
    router_.down(drawer_, kW * 0.8f, found[0].first + 2);
    router_.up(drawer_, kW * 0.8f, y2);
    EXPECT_EQ(watched, std::vector<int>{2});

    router_.down(drawer_, 10, 10);
    router_.up(drawer_, 10, 10);
    EXPECT_EQ(closed, 1);
}

// The shared board's "watch": the entry's replay is fetched and handed, read, to the front end's player, and the
// board makes way; a replay that is not a record reaches no player and the board says so.
class ReplayServer final : public HttpClient {
public:
    std::string replay;
    void send(const HttpRequest& req, Done done) override {
        HttpReply r{404, "{}", 0};
        if (req.target == "/api/board?board=alltime&limit=10")
            r = {200, R"({"entries": [{"rank": 1, "entry": 4, "player": 2, "name": "Ann", "score": 120}]})", 0};
        else if (req.target == "/api/entries/4/replay")
            r = {200, replay, 0};
        postToMainThread([r, done] { done(r); });
    }
};

TEST_F(BoardWatchTest, WatchOnASharedBoardEntryHandsItsRecordToThePlayer) {
    Replay round;
    round.header.version = gameVersion();
    round.header.score = 120;
    std::vector<uint8_t> bytes = encodeReplay(round);
    round.header.version = "tierup-0.9";  // an entry played by the rules of another version
    std::vector<uint8_t> older = encodeReplay(round);
    const std::pair<std::string, bool> cases[] = {{std::string(bytes.begin(), bytes.end()), true},
                                                  {"not a record", false},
                                                  {std::string(older.begin(), older.end()), false}};
    for (const auto& [replay, readable] : cases) {
        ReplayServer http;
        http.replay = replay;
        MemoryPrefStore store;
        ServerGameServices games(http, "Pat", &store);
        games.showLeaderboard();
        tickServices();
        std::optional<std::pair<int64_t, Replay>> played;
        auto board = [&] {
            Overlay o;
            addServerBoardOverlay(o, games, [&](int64_t entry, Replay r) { played.emplace(entry, std::move(r)); });
            return o;
        };
        Overlay o = board();
        size_t line = 0;
        while (line < o.boardLines.size() && o.boardLines[line] != "1.  120   Ann") ++line;
        ASSERT_LT(line, o.boardLines.size()) << "the entry is on the board";
        ASSERT_TRUE(o.boardWatch[line]);
        o.boardWatch[line]();
        EXPECT_FALSE(played) << "nothing plays before the replay has come";
        tickServices();
        EXPECT_EQ(played.has_value(), readable);
        EXPECT_EQ(games.leaderboardShown(), !readable) << "the board makes way for the player";
        if (readable) {
            EXPECT_EQ(played->first, 4);
            EXPECT_EQ(played->second.header.score, 120);
        } else {
            std::vector<std::string> lines = board().boardLines;
            EXPECT_NE(lines.back().find("The replay of entry 4 is unreadable"), std::string::npos) << lines.back();
        }
        clearMainThreadQueue();
    }
}

}  // namespace
}  // namespace tu::draw

namespace tu::draw {
namespace {

// With a finger's least hit size, a press on the panel that reaches no "watch" control (beside a line, in the
// heading) does nothing: only a press outside the panel closes the board.
TEST_F(BoardWatchTest, AMissOnThePanelNeitherClosesTheBoardNorPlaysALine) {
    int watched = 0, closed = 0;
    Overlay o;
    o.board = true;
    o.boardLines = {"ALL TIME", "1.  120   Ann", "2.  90   Bob", "3.  80   Cy"};
    o.boardWatch = {nullptr, [&] { ++watched; }, [&] { ++watched; }, [&] { ++watched; }};
    o.closeBoard = [&] { ++closed; };
    drawer_.setPixelRatio(1);
    drawer_.draw(target_.canvas(), &o);
    struct Case {
        float x, y;
        int closes;
    } cases[] = {{kW * 0.2f, kH * 0.5f, 0}, {kW * 0.5f, kH * 0.5f, 0}, {kW * 0.5f, 4, 1}, {2, kH * 0.5f, 1}};
    for (const Case& c : cases) {
        closed = 0;
        router_.down(drawer_, c.x, c.y);
        router_.up(drawer_, c.x, c.y);
        EXPECT_EQ(closed, c.closes) << "press at " << c.x << "," << c.y;
    }
    EXPECT_EQ(watched, 0);
}

}  // namespace
}  // namespace tu::draw
