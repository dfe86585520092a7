// Gravity and merging: falls and their timing, joined pairs moving and breaking together, vertical and overlap
// merges with their levelMax rules, star and coin merges, the tier 14 and 19 milestones, and a column of three.
#include "board_fixture.h"

namespace {

using board_test::BoardScene;

TEST_F(BoardScene, BlocksFallRowByRowOntoWhatHoldsThem) {
    emptyRound();
    place(2, 0, 9);
    Block* b = place(2, 5, 3);
    Block* high = place(4, 7, 1);
    wait(0.12);  // the next merge pass runs the gravity pass
    ASSERT_TRUE(b->isMoving);
    EXPECT_EQ(b->cell->y, 4) << "registration runs one cell ahead of the drawing";
    EXPECT_FALSE(cell(2, 5)->block);
    // The 3 has four rows to fall and the 1 has seven; about a second in all must be enough for
    // both.
    wait(0.9);
    EXPECT_EQ(id(2, 1), 3);
    EXPECT_EQ(id(4, 0), 1);
    EXPECT_FALSE(b->isMoving);
    EXPECT_FALSE(high->isMoving);
    EXPECT_EQ(b->gameObject()->position(), centre(2, 1));
    EXPECT_EQ(high->gameObject()->position(), centre(4, 0));
}

TEST_F(BoardScene, AJoinedPairFallsTogetherOnlyWhenBothCan) {
    emptyRound();
    Block* a = place(1, 6, 2);
    Block* b = place(2, 6, 5);
    ASSERT_TRUE(gc->fixturePair(1, 6));
    // The 7 stops the right member at row 1. The left one has nothing under it in column 1 and
    // must stop there too.
    place(2, 0, 7);
    // The pair falls level, row by row, until the right member stands on the 7.
    for (int k = 0; k < 80; ++k) {
        frame();
        ASSERT_TRUE(a->cell && b->cell);
        ASSERT_LE(std::abs(a->cell->y - b->cell->y), 1) << "the members never drift apart";
    }
    EXPECT_EQ(id(1, 1), 2);
    EXPECT_EQ(id(2, 1), 5);
    EXPECT_FALSE(a->isMoving);
    EXPECT_FALSE(b->isMoving);
    EXPECT_EQ(a->gameObject()->position(), centre(1, 1));
    EXPECT_EQ(b->gameObject()->position(), centre(2, 1));
    // The left member, whose cell was passed to fixturePair, is the attach parent and holds the
    // line.
    EXPECT_TRUE(a->isAttached && b->isAttached && a->attachParent && !b->attachParent);
    ASSERT_EQ(a->listLine.size(), 1u);
    EXPECT_EQ(a->gameObject()->child(1), a->listLine[0].get()) << "the line is the attach parent's child 1";

    // Held from the start on one side: neither member moves, and both end at rest on their own cells.
    Block* c = place(3, 4, 1);
    Block* d = place(4, 4, 9);
    ASSERT_TRUE(gc->fixturePair(3, 4));
    // The left member stands on a full column with no equal neighbours, so nothing below it merges
    // or falls, while column 4 is empty under the right member. The supports are placed before the
    // next frame, so no gravity pass can run without them.
    place(3, 3, 6);
    place(3, 2, 7);
    place(3, 1, 8);
    place(3, 0, 6);
    wait(0.5);
    EXPECT_EQ(id(3, 4), 1);
    EXPECT_EQ(id(4, 4), 9);
    EXPECT_FALSE(c->isMoving);
    EXPECT_FALSE(d->isMoving);
    EXPECT_EQ(d->gameObject()->position(), centre(4, 4));
}

TEST_F(BoardScene, MergesMakeTheNextTierAndFollowTheirLevelMaxRules) {
    struct Case {
        const char* what;
        int tier;
        bool vertical;
        // A vertical merge leaves levelMax alone unless it makes a 19: two 7s keep 5, two 18s set
        // 19. An overlap merge raises it to the new ID, from 5 to 8 for two 7s, but not when the
        // result is a 19.
        int levelMaxBefore, levelMaxAfter;
        const char* sound;
    };
    const Case cases[] = {
        {"vertical 5+5", 5, true, 5, 5, "SYNTHESIS"},     {"vertical 7+7", 7, true, 5, 5, "SYNTHESIS"},
        {"vertical 18+18", 18, true, 5, 19, "SYNTHESIS"}, {"overlap 7+7", 7, false, 5, 8, "OTHER"},
        {"overlap 18+18", 18, false, 5, 5, "OTHER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The score check below expects exactly tier + 1, so each case has to start from a score
        // of 0.
        reload();
        emptyRound();
        gc->levelMax = c.levelMaxBefore;
        Block* lower = place(3, 0, c.tier);
        if (c.vertical) {
            place(3, 1, c.tier);
            wait(0.3);
        } else {
            place(3, 3, 12);  // something to drag
            Block* mover = at(3, 3);
            mover->ID(c.tier);
            // Marked moving and put half a cell above the resting block, the mover stands where a
            // drag would bring it; one frame is then enough for the overlap merge.
            mover->isMoving = true;
            mover->gameObject()->setPosition({0.5f, -3.0f, 0});  // 0.5 above the resting one
            frame();
        }
        EXPECT_EQ(gc->Score(), c.tier + 1);
        EXPECT_EQ(gc->levelMax, c.levelMaxAfter);
        // The 19 made from two 18s leaves the board, so no block remains; a lower result stays as
        // one block.
        EXPECT_EQ(liveBlocks(), c.tier + 1 > 18 ? 0 : 1);
        if (c.tier + 1 <= 18) {
            EXPECT_EQ(id(3, 0), c.tier + 1);
        }
        // lower is a raw pointer, so it is read only when the merged block stayed. Its new ID
        // shows that the resting block is the survivor.
        if (c.tier + 1 <= 18) {
            EXPECT_EQ(lower->ID(), c.tier + 1);
        }
        auto s = sounds();
        EXPECT_TRUE(std::find(s.begin(), s.end(), c.sound) != s.end());
        EXPECT_EQ(gc->tScore->text, std::to_string(c.tier + 1));
    }
}

TEST_F(BoardScene, OverlapMergeNeedsTheMovingBlockWithinReach) {
    emptyRound();
    Block* rest = place(0, 0, 6);
    Block* mover = place(0, 3, 6);
    // A block marked moving must really move (the board brings any other to rest), so a motion holds it still.
    auto moveTo = [mover](tu::Vec3 at) {
        // The earlier call's ten-second motion has to go first, or it could go on holding the
        // block at the old height.
        tu::rt().killTweens(mover->gameObject());
        mover->gameObject()->setPosition(at);
        tu::rt().tweenMove(mover->gameObject(), at, 10.f, tu::Ease::Linear);
        mover->isMoving = true;
    };
    moveTo({-2.5f, -2.8f, 0});  // 0.7 above: touching but not near enough
    frames(2);
    EXPECT_EQ(rest->ID(), 6);
    EXPECT_EQ(liveBlocks(), 2);
    // Now 0.55 above the resting block, which is within reach; with the 0.7 tried before, the
    // limit is held between these two distances.
    moveTo({-2.5f, -2.95f, 0});
    frames(2);
    EXPECT_EQ(rest->ID(), 7);
    EXPECT_EQ(liveBlocks(), 1);
}

TEST_F(BoardScene, JoinsNeverMergeWithinAndBreakWhenAMemberMerges) {
    emptyRound();
    // A joined upper block never merges downward; the pair's members never merge with each other.
    Block* a = place(1, 1, 4);
    Block* b = place(2, 1, 4);
    ASSERT_TRUE(gc->fixturePair(1, 1));
    place(1, 0, 4);
    place(2, 0, 6);
    wait(0.5);
    EXPECT_EQ(id(1, 1), 4);
    EXPECT_EQ(id(2, 1), 4);
    EXPECT_EQ(id(1, 0), 4);
    EXPECT_EQ(gc->Score(), 0);
    EXPECT_TRUE(a->gameObject()->get<tu::FixedJoint2D>()->enabled());

    // A free block resting on a joined equal block merges into it and breaks its join; the freed partner then
    // merges down onto the equal block below it.
    tu::Handle<tu::Object> line = a->listLine[0];
    place(2, 2, 4);
    // Stops as soon as the first merge is done, so the checks see 5 points and a broken join
    // before the freed partner's own merge adds 5 more.
    ASSERT_TRUE(waitUntil([&] { return b->ID() == 5; }, 0.3));
    EXPECT_EQ(id(2, 1), 5);
    EXPECT_EQ(gc->Score(), 5);
    EXPECT_FALSE(a->isAttached);
    EXPECT_FALSE(b->isAttached);
    EXPECT_TRUE(a->listAllBlocksAttachTo.empty());
    EXPECT_FALSE(a->gameObject()->get<tu::FixedJoint2D>()->enabled());
    frame();
    EXPECT_FALSE(line) << "the line is destroyed";
    wait(0.3);
    EXPECT_EQ(id(1, 0), 5);
    EXPECT_EQ(id(1, 1), -1);
    EXPECT_EQ(gc->Score(), 10);
}

TEST_F(BoardScene, AMergedBlocksFormerPartnerSettlesIntoTheNearestFreeCell) {
    emptyRound();
    place(0, 0, 3);
    Block* a = place(0, 1, 3);
    Block* b = place(1, 1, 8);
    // The 3 under the left member holds the pair up although (1, 0) is empty; the 8 can fall there
    // only after the join breaks.
    ASSERT_TRUE(gc->fixturePair(0, 1));
    a->isMoving = true;  // as if dragged down onto the 3
    a->gameObject()->setPosition({-2.5f, -3.0f, 0});
    frame();
    EXPECT_EQ(id(0, 0), 4);
    EXPECT_FALSE(b->isAttached);
    wait(0.5);
    EXPECT_EQ(id(1, 0), 8) << "the partner settled and fell to row 0";
}

TEST_F(BoardScene, StarAndCoinMergesPayAsTheyShould) {
    emptyRound();
    place(0, 0, 30);
    place(0, 1, 30);
    wait(0.3);
    EXPECT_EQ(liveBlocks(), 0) << "both star blocks vanish";
    EXPECT_EQ(gc->Score(), 0);
    EXPECT_FLOAT_EQ(gc->filled, 1.f);
    auto log = tu::drainLog();
    EXPECT_TRUE(logged(log, "Star Click"));
    EXPECT_TRUE(logged(log, "Star in MyMerge ...... -_- "));
    EXPECT_TRUE(shown(gc->MovingStar));

    struct Case {
        bool upperCoin, lowerCoin;
    };
    for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "coins " << c.upperCoin << c.lowerCoin);
        // Read anew for each case, because coins add up across the cases of this one scene.
        int coinBefore = gc->coin, totalBefore = GameManager::dataSave.totalCoins;
        Block* lower = place(3, 0, 2, c.lowerCoin);
        place(3, 1, 2, c.upperCoin);
        wait(0.3);
        EXPECT_EQ(gc->coin, coinBefore + 1) << "exactly one coin";
        EXPECT_EQ(gc->currentCoin, coinBefore + 1);
        EXPECT_EQ(GameManager::dataSave.totalCoins, totalBefore + 1);
        EXPECT_EQ(gc->gamplayCoins->text, std::to_string(gc->coin));
        EXPECT_FALSE(lower->isCoined) << "the survivor loses its coin too";
        EXPECT_FALSE(lower->gameObject()->child(0)->activeSelf());
        EXPECT_TRUE(shown(gc->MovingCoin));
        // Frees (3, 0) and (3, 1) for the next case, since the merged 3 would still stand there.
        gc->fixtureClear();
    }
    // The cases follow each other faster than the 1.2 s delay, so the coin is expected to stay in
    // view through the loop; this wait lets the delay of the last one run out.
    wait(1.25);
    EXPECT_FALSE(shown(gc->MovingCoin)) << "the flying coin hides 1.2 s after the last collection";
    EXPECT_FALSE(shown(gc->MovingStar));
}

TEST_F(BoardScene, MilestonePanelsOpenOnTheirPeriods) {
    struct Case {
        int tier;
        std::vector<bool> panel;  // per made block of that tier, in order
        bool leavesBoard;
    };
    // A 14 opens the panel for blocks 1 and 4, a period of three, and a 19 for blocks 1 and 3, a
    // period of two. The scene is rebuilt per tier and not per block, so the counting runs on
    // through a whole row of the table.
    const Case cases[] = {{14, {true, false, false, true, false}, false}, {19, {true, false, true, false}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tier " << c.tier);
        reload();
        tu::scripted().adsCalls();
        emptyRound();
        for (size_t k = 0; k < c.panel.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "block " << k + 1);
            gc->fixtureClear();
            place(2, 0, c.tier - 1);
            place(2, 1, c.tier - 1);
            wait(0.3);
            EXPECT_EQ(shown(gc->CongratulationPanel), c.panel[k]);
            EXPECT_EQ(GameManager::state, c.panel[k] ? GameState::MyState : GameState::PLAYING);
            // The counter stays one behind the number of blocks made: it reads 0 after the first,
            // and opening the panel does not reset it.
            EXPECT_EQ(c.tier == 14 ? gc->adCount14 : gc->adCount19, int(k));
            EXPECT_TRUE(logged(tu::drainLog(), "COUNTDOWN " + std::to_string(c.tier) + ": " + std::to_string(k)));
            if (c.panel[k]) {
                EXPECT_EQ(gc->CongratulationPanel->child(1)->get<tu::Image>()->sprite, c.tier);
                auto s = sounds();
                EXPECT_TRUE(std::find(s.begin(), s.end(), "TROPHY") != s.end());
                auto calls = tu::scripted().adsCalls();
                EXPECT_TRUE(std::find(calls.begin(), calls.end(), "LoadInterstitial") != calls.end())
                    << "the interstitial was asked for (none ready: one is loaded)";
                // Closing the panel takes the state from MyState back to PLAYING, so the next
                // block is made in normal play.
                gc->CongratulationPanelPlay();
                EXPECT_FALSE(shown(gc->CongratulationPanel));
                EXPECT_EQ(GameManager::state, GameState::PLAYING);
            }
            frame();
            EXPECT_EQ(liveBlocks(), c.leavesBoard ? 0 : 1);
            if (c.leavesBoard) {
                EXPECT_EQ(id(2, 0), -1) << "the 19 left: its cell reads empty";
            }
        }
    }
}

TEST_F(BoardScene, AColumnOfThreeEqualBlocksMakesOneMergeAndKeepsTheThird) {
    emptyRound();
    place(1, 0, 4);
    place(1, 1, 4);
    place(1, 2, 4);
    wait(0.3);
    // Two 4s pay 5. If the middle block were merged twice, the score would read 10.
    EXPECT_EQ(gc->Score(), 5) << "one merge, paid once";
    EXPECT_EQ(liveBlocks(), 2) << "the top block stays on the board";
    wait(0.6);
    EXPECT_EQ(id(1, 0), 5);
    // The top 4 drops one row onto the new 5 and stays, since the IDs differ.
    EXPECT_EQ(id(1, 1), 4);
}

TEST_F(BoardScene, ScoreSaturatesInsteadOfWrapping) {
    emptyRound();
    // Leaves room for 3 points while the merge of two 5s pays 6, so a plain sum would pass the
    // limit by 3.
    gc->Score(INT32_MAX - 3);
    place(0, 0, 5);
    place(0, 1, 5);
    wait(0.3);
    EXPECT_EQ(gc->Score(), INT32_MAX);
    EXPECT_EQ(gc->tScore->text, std::to_string(INT32_MAX));
}

}  // namespace
