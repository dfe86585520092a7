// The local high-score board as the front ends show it: its lines, and what it says while it has none, which
// depends on whether rounds can reach it at all (only while signed in).
#include "frontends/draw/service_overlay.h"

#include <gtest/gtest.h>

#include "platform/pref_store.h"
#include "services/local_game_services.h"

namespace tu::draw {
namespace {

TEST(BoardOverlay, AnEmptyBoardAsksForTheSignInUntilRoundsCanReachIt) {
    MemoryPrefStore store;
    LocalGameServices games(&store, LocalGameServices::Answer::Accept, "Ada");
    games.showLeaderboard();
    Overlay closed;
    games.closeLeaderboard();
    addBoardOverlay(closed, games);
    EXPECT_FALSE(closed.board) << "nothing while the board is not shown";
    games.showLeaderboard();

    Overlay signedOut;
    addBoardOverlay(signedOut, games);
    ASSERT_TRUE(signedOut.board);
    EXPECT_TRUE(signedOut.boardLines.empty());
    EXPECT_EQ(signedOut.boardEmpty, "Sign in to put your rounds on the board")
        << "rounds played without a sign-in are not on it; playing more would not change that";

    games.signIn(true);
    games.tick();
    ASSERT_TRUE(games.signedIn());
    Overlay empty;
    addBoardOverlay(empty, games);
    EXPECT_EQ(empty.boardEmpty, "No scores yet: play a round");

    games.submitScore(120);
    Overlay listed;
    addBoardOverlay(listed, games);
    EXPECT_EQ(listed.boardLines, std::vector<std::string>{"1.  120   Ada"});
}

}  // namespace
}  // namespace tu::draw
