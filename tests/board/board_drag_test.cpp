// Drag input: the limits (board bounds, 0.94 from a blocking neighbour, a pair shifted by its offset), merging
// into an equal block, re-registration with falls while held, the release snap and fall, the back key, and a
// press that fires an armed bomb.
#include "board_fixture.h"

namespace {

using board_test::BoardScene;

// One cell of a layout and the block ID to put there. As a case's dragged block, a negative x
// means that nothing new is placed and the pair's left member is dragged instead.
struct Placed {
    int x, y, id;
};

TEST_F(BoardScene, DragStopsAtTheBoundsAndAtBlockingNeighbours) {
    struct Case {
        const char* what;
        std::vector<Placed> board;
        // Needs a board built by with(): board[6], the first entry after the six floor blocks, is
        // joined to its right neighbour.
        bool pairFirstTwo;
        Placed dragged;
        tu::Vec2 pointer;
        tu::Vec2 expect;  // where the dragged block's centre comes to rest while held
    };
    // Six different IDs fill row 0, so blocks placed above have something to stand on and the
    // floor cannot merge within itself.
    const std::vector<Placed> floor = {{0, 0, 8}, {1, 0, 9}, {2, 0, 10}, {3, 0, 11}, {4, 0, 12}, {5, 0, 13}};
    auto with = [&](std::vector<Placed> extra) {
        std::vector<Placed> v = floor;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    // The centres of the outer columns are the bounds, so a pointer at 3.4 leaves the block at
    // 2.5. A 7 in column 4 has its centre at 1.5 and stops a single block at 1.5 - 0.94 = 0.56.
    // For the pair it is the right member that stops at 0.56, so the dragged left one rests at
    // -0.44.
    const Case cases[] = {
        {"far right of an empty row", {}, false, {0, 0, 3}, {3.4f, -3.5f}, {2.5f, -3.5f}},
        {"far left of an empty row", {}, false, {4, 0, 3}, {-3.4f, -3.5f}, {-2.5f, -3.5f}},
        {"up an empty column", {}, false, {2, 0, 3}, {-0.5f, 4.6f}, {-0.5f, 3.5f}},
        {"toward another ID", {{4, 0, 7}}, false, {0, 0, 3}, {3.4f, -3.5f}, {1.5f - 0.94f, -3.5f}},
        {"toward another ID on the left", {{0, 0, 7}}, false, {5, 0, 3}, {-3.4f, -3.5f}, {-2.5f + 0.94f, -3.5f}},
        {"down onto another ID", with({}), false, {1, 4, 3}, {-1.5f, -4.5f}, {-1.5f, -3.5f + 0.94f}},
        // The pair's left member is dragged; its right member keeps 0.94 from the 7, shifted by the offset of 1.
        {"a pair to the right",
         with({{0, 1, 2}, {1, 1, 5}, {4, 1, 7}}),
         true,
         {-1, -1, 0},
         {3.4f, -2.5f},
         {1.5f - 0.94f - 1.f, -2.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        emptyRound();
        for (const Placed& p : c.board) place(p.x, p.y, p.id);
        if (c.pairFirstTwo) {
            ASSERT_TRUE(gc->fixturePair(c.board[6].x, c.board[6].y));
        }
        Block* b = c.dragged.x >= 0 ? place(c.dragged.x, c.dragged.y, c.dragged.id) : at(c.board[6].x, c.board[6].y);
        tu::Vec3 from = b->gameObject()->position();
        press(from.x, from.y);
        ASSERT_EQ(gc->blockSelected.get(), b);
        EXPECT_TRUE(b->isMoving);
        drag(c.pointer.x, c.pointer.y, 0.5);
        // Sixty more frames, one second, let the block finish following the pointer before its
        // resting place is measured.
        hold(c.pointer.x, c.pointer.y, 60);
        tu::Vec3 p = b->gameObject()->position();
        EXPECT_NEAR(p.x, c.expect.x, 1e-3);
        EXPECT_NEAR(p.y, c.expect.y, 1e-3);
        release();
    }
}

TEST_F(BoardScene, DraggingOntoAnEqualBlockMergesWithinReachAndEndsTheDrag) {
    emptyRound();
    Block* target = place(4, 0, 7);
    // A handle, not a raw pointer, because the merge destroys this block and the handle then tests
    // false; the resting block survives with the next ID.
    tu::Handle<Block> b = place(0, 0, 7);
    press(-2.5f, -3.5f);
    drag(3.4f, -3.5f, 0.5);
    frames(30);
    EXPECT_EQ(target->ID(), 8);
    EXPECT_EQ(gc->Score(), 8);
    EXPECT_EQ(gc->levelMax, 8) << "an overlap merge raises levelMax";
    EXPECT_EQ(liveBlocks(), 1);
    EXPECT_FALSE(gc->blockSelected);
    EXPECT_FALSE(b) << "the dragged block vanished";
    auto log = sounds();
    EXPECT_TRUE(std::find(log.begin(), log.end(), "OTHER") != log.end());
    release();
}

TEST_F(BoardScene, HeldBlockReRegistersAndBlocksAboveTheCellItLeftFall) {
    emptyRound();
    Block* b = place(0, 0, 3);
    place(0, 1, 5);
    place(0, 2, 6);
    press(-2.5f, -3.5f);
    // From -2.5 to -0.5 is two columns. Leaving (0, 0) frees it, so the 5 drops from row 1 to row
    // 0 and the 6 from row 2 to row 1.
    drag(-0.5f, -3.5f, 0.4);
    hold(-0.5f, -3.5f, 45);
    ASSERT_TRUE(gc->blockSelected);
    EXPECT_EQ(b->cell->x, 2) << "registered where it is held";
    EXPECT_EQ(id(0, 0), 5) << "the blocks above fell while the pointer is held";
    EXPECT_EQ(id(0, 1), 6);
    EXPECT_EQ(id(1, 0), -1);
    release();
}

TEST_F(BoardScene, ReleaseSnapsToTheNearestCellAndThenFalls) {
    emptyRound();
    Block* b = place(0, 0, 3);
    press(-2.5f, -3.5f);
    drag(-0.3f, -0.2f, 0.5);  // between cells, nearest to (2, 3) at (-0.5, -0.5)
    hold(-0.3f, -0.2f, 60);
    release();
    EXPECT_FALSE(gc->blockSelected);
    // Adding 2.5 and 3.5 turns a position into cell coordinates: (-0.3, -0.2) gives (2.2, 3.3),
    // which rounds to (2, 3). The block is registered there before its drawing has finished the
    // snap.
    ASSERT_TRUE(b->cell);
    EXPECT_EQ(b->cell->x, 2);
    EXPECT_EQ(b->cell->y, 3);
    wait(0.1);
    tu::Vec3 p = b->gameObject()->position();
    EXPECT_NEAR(p.x, -0.5f, 1e-4) << "snapped onto the cell in 0.1 s";
    // An upper bound rather than an exact value, since the fall may already have begun by this
    // frame.
    EXPECT_LE(p.y, -0.5f + 1e-4f) << "and then started falling";
    wait(0.5);
    EXPECT_EQ(id(2, 0), 3);
    EXPECT_EQ(b->gameObject()->position(), centre(2, 0));
    EXPECT_FALSE(b->isMoving);
}

TEST_F(BoardScene, ADraggedPairFallsTogetherAfterTheRelease) {
    emptyRound();
    Block* a = place(0, 3, 2);
    Block* c = place(1, 3, 5);
    ASSERT_TRUE(gc->fixturePair(0, 3));
    wait(1.0);  // the pair falls to row 0
    ASSERT_EQ(id(0, 0), 2);
    ASSERT_EQ(id(1, 0), 5);
    press(-1.5f, -3.5f);  // the right member
    ASSERT_EQ(gc->blockSelected.get(), c);
    EXPECT_EQ(a->gameObject()->parent(), c->gameObject()) << "the partner rides along as a child";
    // (1.5, 0.5) is the centre of (4, 4), so the right member is carried to column 4 and its
    // partner to column 3; both then fall to row 0.
    drag(1.5f, 0.5f, 0.6);
    hold(1.5f, 0.5f, 60);
    release();
    wait(1.2);
    // The partner is a child of the held block during the drag and must be back under the board
    // once the pair rests.
    EXPECT_EQ(a->gameObject()->parent(), gc->board.get());
    EXPECT_FALSE(a->isMoving);
    EXPECT_FALSE(c->isMoving);
    EXPECT_EQ(id(4, 0), 5);
    EXPECT_EQ(id(3, 0), 2);
    EXPECT_TRUE(a->isAttached && c->isAttached);
}

TEST_F(BoardScene, BackKeyPausesOnlyWhilePlaying) {
    emptyRound();
    struct Case {
        GameState before, after;
        float timeScale;
    };
    // PLAYING comes last because it leaves the pause popup open and time stopped, while the other
    // cases expect a hidden popup and a time scale of 1.
    const Case cases[] = {{GameState::MyState, GameState::MyState, 1},
                          {GameState::Delay, GameState::Delay, 1},
                          {GameState::PLAYING, GameState::PAUSING, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.before));
        GameManager::state = c.before;
        back();
        EXPECT_EQ(GameManager::state, c.after);
        EXPECT_EQ(tu::rt().timeScale, c.timeScale);
        EXPECT_EQ(popupShown(PopupName::POPUP_PAUSE), c.after == GameState::PAUSING);
    }
    tu::rt().timeScale = 1;
}

TEST_F(BoardScene, PressesAreIgnoredOutsidePlayAndWhileAnotherBlockIsHeld) {
    emptyRound();
    place(0, 0, 3);
    Block* other = place(3, 0, 4);
    for (GameState s : {GameState::MENU, GameState::PAUSING, GameState::Delay, GameState::CONTINUE}) {
        GameManager::state = s;
        press(-2.5f, -3.5f);
        EXPECT_FALSE(gc->blockSelected) << toString(s);
        release();
    }
    GameManager::state = GameState::MyState;
    press(0.5f, -3.5f);
    EXPECT_EQ(gc->blockSelected.get(), other) << "a block can be picked while a power-up holds the round";
    release();
}

TEST_F(BoardScene, APressFiresTheArmedBombAndStartsTheDrag) {
    emptyRound();
    // IDs run upward through each column and wrap after 18: column 4 holds 16, 17, 18, 0 and
    // column 5 holds 1 to 4. Full columns leave nothing to fall or merge, so the bomb is what
    // removes the pressed block.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 4; ++y) place(x, y, (x * 4 + y) % 19);  // no two equal blocks one above the other
    GameManager::state = GameState::MyState;
    gc->BombClick();
    EXPECT_TRUE(shown(gc->BoostBg));
    tu::Handle<Block> pressed = at(2, 1);
    press(-0.5f, -2.5f);
    EXPECT_FALSE(gc->bomb) << "disarmed by the press";
    EXPECT_FALSE(shown(gc->BoostBg));
    EXPECT_EQ(gc->blockSelected.get(), pressed.get()) << "the drag starts too";
    wait(0.12);
    EXPECT_FALSE(pressed) << "the pressed block goes in the bomb's first step";
    release();
}

}  // namespace
