// Board structure: cell geometry, bounds and neighbour links, block identity and pictures, pool reuse, the
// neighbour probes, the fall tests and the nearest-cell search.
#include "board_fixture.h"

namespace {

using board_test::BoardScene;

TEST_F(BoardScene, CellsSitOnTheGridWithBoundsAndNeighbours) {
    ASSERT_EQ(gc->Cells.size(), 6u);
    ASSERT_EQ(gc->Cells[0].size(), 8u);
    ASSERT_EQ(gc->listAllCell.size(), 48u);
    struct Case {
        int x, y;
        bool up, down, left, right;
    };
    // The four corners and one inner cell: a corner lacks two neighbours, the inner cell has all
    // four.
    const Case cases[] = {{0, 0, true, false, false, true},
                          {5, 7, false, true, true, false},
                          {2, 3, true, true, true, true},
                          {0, 7, false, true, false, true},
                          {5, 0, true, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y);
        Cell* cl = cell(c.x, c.y);
        ASSERT_NE(cl, nullptr);
        EXPECT_EQ(cl->x, c.x);
        EXPECT_EQ(cl->y, c.y);
        EXPECT_EQ(cl->gameObject()->name, "Cell_" + std::to_string(c.x) + "_" + std::to_string(c.y));
        // Cells are one unit apart around the origin, so column x lies at x - 2.5 and row y at y -
        // 3.5; cell (2, 3) is at (-0.5, -0.5).
        EXPECT_EQ(cl->gameObject()->position(), centre(c.x, c.y));
        EXPECT_EQ(bool(cl->cellUp), c.up);
        EXPECT_EQ(bool(cl->cellDown), c.down);
        EXPECT_EQ(bool(cl->cellLeft), c.left);
        EXPECT_EQ(bool(cl->cellRight), c.right);
        if (c.up) {
            EXPECT_EQ(cl->cellUp.get(), cell(c.x, c.y + 1));
        }
        if (c.right) {
            EXPECT_EQ(cl->cellRight.get(), cell(c.x + 1, c.y));
        }
    }
    // Cell (x, y) has index x * 8 + y, so index 7 is the top of column 0 and index 8 would be the
    // bottom of column 1.
    EXPECT_EQ(gc->listAllCell[7].get(), cell(0, 7)) << "building order: column by column";
    EXPECT_FLOAT_EQ(gc->minBoardX, -2.5f);
    EXPECT_FLOAT_EQ(gc->maxBoardX, 2.5f);
    EXPECT_FLOAT_EQ(gc->minBoardY, -3.5f);
    EXPECT_FLOAT_EQ(gc->maxBoardY, 3.5f);
}

TEST_F(BoardScene, BoundsStartAtZeroSoARaisedBoardKeepsMinimumYZero) {
    // Raised by 5, the lowest row lies at -3.5 + 5 = 1.5 and the highest at 8.5. The minimum
    // starts at 0 and 1.5 is not below it, so it stays 0.
    gc->board->setPosition({0, 5, 0});
    gc->CreateBoard();
    EXPECT_EQ(cell(0, 0)->gameObject()->position(), (tu::Vec3{-2.5f, 1.5f, 0}));
    EXPECT_EQ(cell(5, 7)->gameObject()->position(), (tu::Vec3{2.5f, 8.5f, 0}));
    EXPECT_FLOAT_EQ(gc->minBoardY, 0.f);
    EXPECT_FLOAT_EQ(gc->maxBoardY, 8.5f);
}

TEST_F(BoardScene, SettingAnIdChangesTierAndPictureOnlyForTiersAndTheStar) {
    startRound();
    frame();
    Block* b = gc->listAllBlocks.front().get();
    ASSERT_NE(b, nullptr);
    struct Case {
        int set, id, picture;
    };
    // The order matters, as each case starts from what the previous one left. Tiers 0 to 19 use
    // the picture of the same number and id 30 uses picture 20. The values 20, -1 and 31 leave
    // both tier and picture alone.
    const Case cases[] = {{7, 7, 7}, {30, 30, 20}, {20, 30, 20}, {-1, 30, 20}, {0, 0, 0}, {19, 19, 19}, {31, 19, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ID = " << c.set);
        b->ID(c.set);
        // The object's name follows the requested value even when the tier does not: after setting
        // 20 it reads BlockID_20 while ID() still returns 30.
        EXPECT_EQ(b->gameObject()->name, "BlockID_" + std::to_string(c.set));
        EXPECT_EQ(b->ID(), c.id);
        ASSERT_TRUE(b->render);
        EXPECT_EQ(b->render->gameObject(), b->gameObject()) << "a copy draws with its own renderer";
        EXPECT_EQ(b->render->sprite, c.picture);
    }
}

TEST_F(BoardScene, CoinMarkerFollowsCoinCheckAndAReusedBlockStartsUnjoined) {
    emptyRound();
    Block* left = place(1, 0, 3, true);
    place(2, 0, 4);
    ASSERT_TRUE(gc->fixturePair(1, 0));
    EXPECT_TRUE(left->isCoined);
    EXPECT_TRUE(left->gameObject()->child(0)->activeSelf());
    // Hides the coin marker, child 0; the join is separate and must survive it.
    left->coinCheck(false);
    EXPECT_FALSE(left->gameObject()->child(0)->activeSelf());
    EXPECT_TRUE(left->isAttached);
    // Remembered so that the same pooled object can be recognised when it is handed out again.
    tu::Object* obj = left->gameObject();

    gc->fixtureClear();
    frame();
    Block* again = nullptr;
    // The test does not assume which copy the pool returns first, so it places up to 24 blocks,
    // row by row, until the remembered object turns up; k = 7 goes to cell (1, 1).
    for (int k = 0; k < 24 && !again; ++k) {
        Block* b = place(k % 6, k / 6, 5 + k % 2);
        if (b->gameObject() == obj) again = b;
    }
    ASSERT_NE(again, nullptr) << "the pool hands the copy out again";
    EXPECT_FALSE(again->isAttached);
    EXPECT_FALSE(again->attachParent);
    EXPECT_TRUE(again->listAllBlocksAttachTo.empty());
    // The one child left is the coin marker; a leftover join line would make it two.
    EXPECT_EQ(again->gameObject()->childCount(), 1u) << "its line went with the join";
}

TEST_F(BoardScene, ProbesReportOnlyRestingNeighboursWithAnotherId) {
    emptyRound();
    Block* b = place(2, 2, 4);
    struct Case {
        int x, y, id;
        bool moving;
        tu::BoxShape* (Block::*probe)();
        bool blocks;
    };
    // Around the block of id 4 at (2, 2), a neighbour is reported when it is adjacent, at rest and
    // of another id. Each negative case breaks one of these conditions: equal id, moving, or two
    // cells away.
    const Case cases[] = {
        {2, 1, 5, false, &Block::DownCol, true}, {2, 1, 4, false, &Block::DownCol, false},
        {2, 1, 5, true, &Block::DownCol, false}, {3, 2, 7, false, &Block::RightCol, true},
        {1, 2, 7, false, &Block::LeftCol, true}, {2, 3, 30, false, &Block::UpCol, true},
        {2, 3, 4, false, &Block::UpCol, false},  {4, 2, 7, false, &Block::RightCol, false},  // two cells away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "neighbour " << c.id << " at " << c.x << "," << c.y);
        Block* n = place(c.x, c.y, c.id);
        n->isMoving = c.moving;
        // The probe is a pointer to a member function, so one loop can test all four directions on
        // b.
        tu::BoxShape* hit = (b->*c.probe)();
        EXPECT_EQ(hit != nullptr, c.blocks);
        if (hit) {
            EXPECT_EQ(hit->gameObject(), n->gameObject());
        }
        // Off the board again at once, so the next case starts from the single block.
        n->releaseCell();
        n->gameObject()->setActive(false);
        gc->listAllBlocks.pop_back();
    }
}

TEST_F(BoardScene, FallTestsNeedAFreeCellBelowAndNoBlockerForEveryPartner) {
    emptyRound();
    Block* bottom = place(0, 0, 1);
    EXPECT_FALSE(bottom->CanMoveDownOne()) << "row 0 has no cell below";
    Block* a = place(2, 3, 1);
    Block* b = place(3, 3, 2);
    ASSERT_TRUE(gc->fixturePair(2, 3));
    EXPECT_TRUE(a->CanMoveDown());
    // Blocks the cell below b only. a could still fall by itself, so CanMoveDownOne differs
    // between the two, while CanMoveDown asks for the whole pair.
    place(3, 2, 6);
    EXPECT_TRUE(a->CanMoveDownOne());
    EXPECT_FALSE(b->CanMoveDownOne());
    EXPECT_FALSE(a->CanMoveDown()) << "a pair falls only when both members can";

    // A cell below registered empty but a resting block of another ID within reach of the lower edge.
    Block* c = place(5, 4, 3);
    Block* d = place(5, 3, 8);
    // d gives up its cell but keeps its position, so the cell test passes and the probe alone can
    // stop c.
    d->releaseCell();
    EXPECT_FALSE(c->CanMoveDownOne());
    d->ID(3);
    EXPECT_TRUE(c->CanMoveDownOne()) << "an equal block never blocks";
}

TEST_F(BoardScene, NearestCellPrefersTheLowerColumnThenRowAndSkipsTakenCells) {
    emptyRound();
    Block* b = place(0, 4, 2);
    struct Case {
        tu::Vec3 at;
        int x, y;
    };
    // At x = -2.0 the centres of columns 0 and 1 are both 0.5 away, and at y = -1.0 those of rows
    // 2 and 3 are. The first case also shows that the block's own cell, (0, 4), is not skipped as
    // taken. The last two points lie beyond the outer cell centres and end in a corner.
    const Case cases[] = {{{-2.0f, 0.5f, 0}, 0, 4},  // between (0,4) and (1,4): the lower column
                          {{1.5f, -1.0f, 0}, 4, 2},  // between (4,2) and (4,3): the lower row
                          {{2.9f, 3.9f, 0}, 5, 7},
                          {{-2.5f, -4.5f, 0}, 0, 0}};
    for (const Case& c : cases) {
        b->gameObject()->setPosition(c.at);
        Cell* n = b->GetNearestCell();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->x, c.x);
        EXPECT_EQ(n->y, c.y);
    }
    place(0, 0, 5);
    // From here the centre of (0, 1) is 2 away and that of (1, 0) about 1.41, so the search moves
    // sideways once (0, 0) is taken.
    b->gameObject()->setPosition({-2.5f, -4.5f, 0});
    Cell* n = b->GetNearestCell();
    EXPECT_EQ(n->x, 1) << "a taken cell is skipped: the diagonal is nearer than the row above";
    EXPECT_EQ(n->y, 0);
}

TEST_F(BoardScene, FollowStepCoversSeventeenTimesTheFrameOfTheDistance) {
    emptyRound();
    Block* b = place(0, 0, 2);
    struct Case {
        double dt;
        float expectX;
    };
    // The distance is 2 and the share covered is 17 * dt. At 1/60 s that is 0.283, a step of about
    // 0.567 to x = -1.933. At 0.1 s it would be 1.7, so the step is capped and the block lands on
    // the target instead of passing it.
    const Case cases[] = {{1.0 / 60, -2.5f + 2.f * 17.f / 60.f}, {0.1, -0.5f}};
    for (const Case& c : cases) {
        // Runs a frame of this length first, since Move takes its step from the frame time; the
        // block is then put back, so each case starts at the same distance.
        tu::rt().frame(c.dt);
        b->gameObject()->setPosition(centre(0, 0));
        b->Move({-0.5f, -3.5f, 0}, 0);
        EXPECT_NEAR(b->gameObject()->position().x, c.expectX, 1e-4);
    }
}

}  // namespace
