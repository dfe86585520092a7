// Motion under quick, overlapping input: a block marked moving is always really moving (held, riding with the
// held block, or carried by a motion), so the merge pass and the timeline never wait for good; the lines go on
// coming while nothing is held; a pressed block follows the pointer inside the board, and a pair stays level.
#include <functional>
#include <random>
#include <sstream>

#include "board_fixture.h"

namespace {

using board_test::BoardScene;

class BoardMotion : public BoardScene {
protected:
    std::vector<std::string> violations;

    void SetUp() override {
        BoardScene::SetUp();
        afterFrame = [this] { checkFrame(); };
    }

    static void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }
    template <class P>
    static bool tickUntil(P pred, double limit) {
        for (int i = 0; i < int(limit * 60); ++i) {
            if (pred()) return true;
            tick();
        }
        return pred();
    }

    std::string describe(const Block* b) const {
        std::ostringstream s;
        s << "frame " << tu::rt().frameCount() << ": block " << b->ID();
        if (const Cell* c = b->cell.get()) s << " on (" << c->x << "," << c->y << ")";
        tu::Vec3 p = b->gameObject()->position();
        s << " at (" << p.x << "," << p.y << ")";
        return s.str();
    }
    static bool lists(const Block* owner, const Block* b) {
        return std::any_of(owner->listAllBlocksAttachTo.begin(), owner->listAllBlocksAttachTo.end(),
                           [b](const tu::Handle<Block>& h) { return h.get() == b; });
    }
    /// A motion carries the block: a tween on its own object or on one it rides on (a partner carried as a child).
    static bool carried(const Block* b) {
        for (const tu::Object* o = b->gameObject(); o; o = o->parent())
            if (tu::rt().tweening(o)) return true;
        return false;
    }
    /// The per-frame invariants: every block marked moving really moves, and the held block and its partners are
    /// inside the board.
    void checkFrame() {
        Block* sel = gc->blockSelected.get();
        for (auto& h : gc->listAllBlocks) {
            const Block* b = h.get();
            if (!b || !b->isMoving || b == sel || (sel && lists(sel, b)) || carried(b)) continue;
            violations.push_back(describe(b) + " is marked moving with nothing moving it");
        }
        if (sel) {
            auto outside = [this](const Block* b) {
                tu::Vec3 p = b->gameObject()->position();
                const float e = 1e-4f;
                return p.x < gc->minBoardX - e || p.x > gc->maxBoardX + e || p.y < gc->minBoardY - e ||
                       p.y > gc->maxBoardY + e;
            };
            if (outside(sel)) violations.push_back(describe(sel) + " is held outside the board");
            for (auto& h : sel->listAllBlocksAttachTo)
                if (const Block* p = h.get(); p && outside(p))
                    violations.push_back(describe(p) + ", a partner of the held block, is outside the board");
        }
    }
    void expectNoViolations() const {
        EXPECT_TRUE(violations.empty()) << violations.size() << " violations, the first: " << violations.front();
    }
    /// Once play resumes with nothing held, the next line comes within the longest bar plus 1 s.
    void expectTheLinesGoOn() {
        ASSERT_TRUE(tickUntil([this] { return GameManager::state == GameState::PLAYING && !gc->blockSelected; }, 5))
            << "play resumes";
        int before = gc->roundCount;
        EXPECT_TRUE(tickUntil([&] { return gc->roundCount > before; }, 12.0 + 1.0)) << "a line rises";
        EXPECT_NE(GameManager::state, GameState::LOSE);
        EXPECT_NE(GameManager::state, GameState::CONTINUE);
    }
    /// At rest: every block on its own cell, registered both ways, and every pair level and side by side.
    void expectAtRest() {
        ASSERT_TRUE(tickUntil([this] { return !gc->movingFlag() && tu::rt().tweenCount() == 0; }, 3));
        ticks(2);
        for (auto& h : gc->listAllBlocks) {
            const Block* b = h.get();
            if (!b) continue;
            SCOPED_TRACE(describe(b));
            EXPECT_FALSE(b->isMoving);
            ASSERT_TRUE(b->cell);
            EXPECT_EQ(b->cell->block.get(), b);
            tu::Vec3 p = b->gameObject()->position(), c = b->cell->gameObject()->position();
            EXPECT_NEAR(p.x, c.x, 1e-3);
            EXPECT_NEAR(p.y, c.y, 1e-3);
            for (auto& ph : b->listAllBlocksAttachTo)
                if (const Block* partner = ph.get(); partner && partner->cell) {
                    EXPECT_EQ(partner->cell->y, b->cell->y) << "a pair never splits across rows";
                    EXPECT_EQ(std::abs(partner->cell->x - b->cell->x), 1);
                }
        }
    }
    void checkPairsAtRest() {
        for (auto& h : gc->listAllBlocks) {
            const Block* b = h.get();
            if (!b || !b->cell) continue;
            for (auto& ph : b->listAllBlocksAttachTo)
                if (const Block* p = ph.get();
                    p && p->cell && (p->cell->y != b->cell->y || std::abs(p->cell->x - b->cell->x) != 1))
                    violations.push_back(describe(b) + " rests apart from its partner " + describe(p));
        }
    }
    void waitForTheEmptyBar() {
        ASSERT_TRUE(tickUntil([this] { return gc->iTimelineProgress->fill <= 0.f; }, 13));
    }
    Block* pair(int x, int y, int leftId, int rightId) {
        Block* left = place(x, y, leftId);
        place(x + 1, y, rightId);
        EXPECT_TRUE(gc->fixturePair(x, y));
        return left;
    }
};

// Every way found to leave a block marked moving after its motion ended; each once froze the round for good.
TEST_F(BoardMotion, NoWayInLeavesAStrayMovingBlockOrStopsTheLines) {
    struct Case {
        const char* what;
        std::function<void()> play;  // ends with the pointer released
    };
    // The pair on (0, 0) and (1, 0), the member in `column` held and moved a little while the scissors cut.
    auto scissorsWhileHeld = [this](int column) {
        pair(0, 0, 1, 2);
        tu::Vec3 p = centre(column, 0);
        press(p.x, p.y);
        drag(p.x + 0.2f, p.y + 0.3f, 0.1);
        gc->ScessorsCountDecrease();
        hold(p.x + 0.2f, p.y + 0.3f, 60);
        release();
    };
    const Case cases[] = {
        {"a merge elsewhere ends the drag of a held block",
         [this] {
             place(0, 0, 5);
             place(0, 1, 5);
             place(3, 0, 2);
             gc->AllBlockMerge();  // the slide of the upper 5 is under way
             press(0.5f, -3.5f);
             drag(0.8f, -3.2f, 0.1);
             hold(0.8f, -3.2f, 30);
             release();
         }},
        {"a pair member pressed between the empty bar and Delay",
         [this] {
             pair(0, 0, 1, 2);
             place(4, 0, 6);
             waitForTheEmptyBar();
             ticks(6);
             press(-2.5f, -3.5f);
             drag(-2.3f, -3.3f, 0.1);
             hold(-2.3f, -3.3f, 30);
             release();
         }},
        {"the next-line control pressed while a block is held",
         [this] {
             place(2, 0, 3);
             place(2, 1, 4);
             place(4, 0, 6);
             press(-0.5f, -2.5f);
             drag(-0.4f, -2.3f, 0.1);
             gc->next_button_pressed();
             hold(-0.4f, -2.3f, 30);
             release();
         }},
        {"the next-line control pressed during a block's last fall step",
         [this] {
             place(1, 0, 3);
             place(1, 2, 4);
             gc->AllBlocksMoveDown();
             tick();
             gc->next_button_pressed();
             ticks(30);
         }},
        {"scissors cut a pair while its right member is held", [&] { scissorsWhileHeld(1); }},
        {"scissors cut a pair while its left member is held", [&] { scissorsWhileHeld(0); }},
        {"the star cross destroys a held pair member whose partner survives",
         [this] {
             place(3, 1, 9);  // the star's target
             pair(3, 0, 1, 2);
             place(0, 0, 6);
             gc->filled = 5;
             gc->StarClick();
             ASSERT_EQ(GameManager::state, GameState::MyState);
             press(0.5f, -2.5f);
             release();
             press(0.5f, -3.5f);  // the pair's left member, reached by the cross 0.1 s later
             hold(0.5f, -3.5f, 40);
             release();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        emptyRound();
        violations.clear();
        c.play();
        expectTheLinesGoOn();
        expectAtRest();
        expectNoViolations();
    }
}

// A joined pair pressed during its one-row fall: the held member's fall ends under the finger, never its
// partner's settling, so the partner rides along level beside it, the held block stays inside the board, and
// after the release the pair rests in one row and the round goes on.
TEST_F(BoardMotion, PressingAFallingPairKeepsItLevelAndInsideTheBoard) {
    struct Case {
        const char* what;
        int pressedColumn;   // 0: the left member (attach parent), 1: the right one
        tu::Vec2 pointerTo;  // where the pointer goes while held (the press point when it holds still)
    };
    const Case cases[] = {
        {"left member, held still", 0, {0, 0}},
        {"right member, held still", 1, {0, 0}},
        {"left member, dragged far above the board", 0, {-2.5f, 9.f}},
        {"right member, dragged far above the board", 1, {-1.5f, 9.f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        emptyRound();
        violations.clear();
        place(0, 0, 7);
        place(1, 0, 8);
        Block* left = pair(0, 2, 1, 2);
        Block* right = at(1, 2);
        Block* held = c.pressedColumn == 0 ? left : right;
        Block* partner = held == left ? right : left;
        gc->AllBlocksMoveDown();
        ticks(2);
        ASSERT_TRUE(held->isMoving) << "the pair is falling";
        tu::Vec3 p = held->gameObject()->position();
        press(p.x, p.y);
        ASSERT_EQ(gc->blockSelected.get(), held);
        tu::Vec2 to = c.pointerTo.x == 0 && c.pointerTo.y == 0 ? tu::Vec2{p.x, p.y} : c.pointerTo;
        drag(to.x, to.y, 0.3);
        int apart = 0;  // frames in which the partner did not ride level with the held block
        for (int i = 0; i < 60; ++i) {
            hold(to.x, to.y);
            bool rides = partner->gameObject()->parent() == held->gameObject();
            apart += rides && std::abs(partner->gameObject()->position().y - held->gameObject()->position().y) < 1e-4f
                         ? 0
                         : 1;
        }
        EXPECT_EQ(apart, 0);
        EXPECT_LE(held->gameObject()->position().y, gc->maxBoardY + 1e-4f);
        release();
        expectAtRest();
        EXPECT_EQ(left->cell->y, right->cell->y);
        expectTheLinesGoOn();
        expectAtRest();
        expectNoViolations();
    }
}

// A block pressed while it falls or slides is the pointer's from the press on: its motion ends there. (A slide
// left running carried a block held near the bottom row, as a line rose, out of the board.)
TEST_F(BoardMotion, ABlockPressedWhileItMovesFollowsThePointer) {
    struct Case {
        const char* what;
        std::function<Block*()> startMotion;  // returns the block in motion
    };
    const Case cases[] = {
        {"falling",
         [this] {
             Block* b = place(2, 6, 3);
             gc->AllBlocksMoveDown();
             tick();
             return b;
         }},
        {"falling after its release",
         [this] {
             Block* b = place(2, 0, 3);
             press(-0.5f, -3.5f);
             drag(-0.5f, 2.5f, 0.3);
             hold(-0.5f, 2.5f, 30);
             release();
             ticks(10);  // the 0.1 s snap is over, the fall under way
             return b;
         }},
        {"sliding onto an equal block below, to merge",
         [this] {
             place(2, 0, 3);
             Block* b = place(2, 1, 3);
             gc->AllBlockMerge();  // pressed before the slide's first step
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        emptyRound();
        violations.clear();
        tu::Handle<Block> b = c.startMotion();
        ASSERT_TRUE(tu::rt().tweening(b->gameObject())) << "in motion";
        tu::Vec3 p = b->gameObject()->position();
        press(p.x, p.y);
        ASSERT_EQ(gc->blockSelected.get(), b.get());
        drag(1.5f, 1.3f, 0.2);
        hold(1.5f, 1.3f, 40);
        ASSERT_TRUE(b) << "still on the board";
        tu::Vec3 q = b->gameObject()->position();
        EXPECT_NEAR(q.x, 1.5f, 1e-3);
        EXPECT_NEAR(q.y, 1.3f, 1e-3);
        release();
        expectAtRest();
        EXPECT_EQ(b->cell->x, 4);
        expectNoViolations();
    }
}

// The timeline waits for the board to rest before a line rises, but not for long: a fall that starts as the bar
// empties (here a block dropping from the top row) must not put the line more than 1 s after the empty bar.
TEST_F(BoardMotion, TheLineFollowsTheEmptyBarWithinASecondWhateverStillMoves) {
    emptyRound();
    place(0, 0, 5);
    waitForTheEmptyBar();
    int before = gc->roundCount;
    double emptied = tu::rt().time();
    place(2, 7, 3);
    gc->AllBlocksMoveDown();
    ASSERT_TRUE(tickUntil([&] { return gc->roundCount > before; }, 3));
    EXPECT_LE(tu::rt().time() - emptied, 1.0);
    EXPECT_GE(tu::rt().time() - emptied, 0.6) << "and never sooner than 0.6 s";
    EXPECT_NE(GameManager::state, GameState::LOSE);
    EXPECT_NE(GameManager::state, GameState::CONTINUE);
    EXPECT_TRUE(tickUntil([this] { return id(2, 1) == 3; }, 1.0)) << "the falling block rose with the line, fell on";
    expectAtRest();
    expectNoViolations();
}

// A released pair falls with its attach parent riding as a child of the right member; another block's drag
// re-registration runs the gravity pass meanwhile, which once started the carried member falling on its own too,
// and the pair came to rest split between two rows.
TEST_F(BoardMotion, APairFallingAfterItsReleaseStaysWholeWhileAnotherBlockIsDragged) {
    emptyRound();
    Block* left = pair(0, 5, 1, 2);
    Block* right = at(1, 5);
    place(4, 0, 6);
    press(-1.5f, 1.5f);  // the right member
    drag(-1.4f, 1.6f, 0.05);
    release();
    ticks(8);
    press(1.5f, -3.5f);
    drag(2.5f, -0.5f, 0.3);
    hold(2.5f, -0.5f, 30);
    release();
    expectAtRest();
    EXPECT_EQ(left->cell.get(), cell(0, 0));
    EXPECT_EQ(right->cell.get(), cell(1, 0));
    expectTheLinesGoOn();
    expectAtRest();
    expectNoViolations();
}

// A merge elsewhere ends the drag of a pair member moved a little off its cell. When the merge pass's gravity pass
// runs in the same frame, before the end-of-frame settling, the pair's refused fall is what brings it to rest: the
// pair still fitted where it was registered, so neither member was placed, and the rest snap places only the
// attach parent. The right member stayed drawn off its cell for good. The merge pass's phase decides whether its
// pass comes in that frame, so every phase of its 0.1 s period is played.
TEST_F(BoardMotion, APairMemberDroppedByAMergeElsewhereStandsOnItsCell) {
    for (int held = 0; held <= 1; ++held)
        for (int phase = 0; phase < 6; ++phase) {
            SCOPED_TRACE(testing::Message() << "held member " << held << ", phase " << phase);
            reload();
            emptyRound();
            ticks(phase);
            violations.clear();
            place(0, 0, 1);
            place(1, 0, 2);
            Block* left = pair(0, 1, 0, 0);
            Block* right = at(1, 1);
            place(4, 0, 5);
            place(4, 1, 5);
            gc->AllBlockMerge();  // the upper 5 slides onto the lower one
            tu::Vec3 p = centre(held, 1);
            press(p.x, p.y);
            for (int i = 1; i <= 5; ++i) hold(p.x + 0.05f * float(i), p.y + 0.05f * float(i));
            ASSERT_EQ(gc->blockSelected.get(), nullptr) << "the merge ended the drag";
            ASSERT_EQ(id(4, 0), 6);
            release();
            expectAtRest();  // before the next line rises, whose motions would hide the fault
            EXPECT_EQ(left->cell.get(), cell(0, 1));
            EXPECT_EQ(right->cell.get(), cell(1, 1));
            EXPECT_EQ(left->gameObject()->parent(), gc->board.get());
            EXPECT_EQ(right->gameObject()->parent(), gc->board.get());
            expectNoViolations();
        }
}

// A pair pressed in the frame a merge below its right member ends: the merge drops the drag, leaving the right
// member riding on the left one, and the merge pass of that frame starts the pair falling into the freed cell.
// The rider was stepped down twice (its own one-row fall, then again as a rider of the falling block) and took the
// cell of the merged block below it, which then rested on a cell that named the rider.
TEST_F(BoardMotion, APairDroppedByAMergeUnderItFallsOneRowWithItsRider) {
    for (int phase = 0; phase < 6; ++phase)
        for (int pressAt = 0; pressAt < 5; ++pressAt) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << ", press " << pressAt << " frames after the slide");
            reload();
            emptyRound();
            ticks(phase);
            violations.clear();
            std::vector<std::string> split;
            afterFrame = [&] {
                checkFrame();
                for (auto& h : gc->listAllBlocks)
                    if (const Block* b = h.get(); b && !b->isMoving && b->cell && b->cell->block.get() != b)
                        split.push_back(describe(b) + " rests on a cell that names another block");
            };
            place(1, 0, 4);
            place(2, 0, 0);
            place(2, 1, 0);
            Block* left = pair(1, 2, 2, 3);
            Block* right = at(2, 2);
            gc->AllBlockMerge();  // the upper 0 slides onto the lower one
            ticks(pressAt);
            press(-1.5f, -1.5f);
            ticks(2);
            release();
            ticks(30);  // the fall into the freed row, which a lull between two merge passes would hide
            expectAtRest();
            EXPECT_TRUE(split.empty()) << split.size() << " frames, the first: " << split.front();
            EXPECT_EQ(id(2, 0), 1) << "the merge happened";
            EXPECT_EQ(left->cell->y, right->cell->y);
            EXPECT_EQ(right->cell.get(), cell(2, 1)) << "the pair rests on the merged block";
            expectNoViolations();
        }
}

// A released pair falls with its attach parent riding on the right member. A block dragged up into the column
// the rider passes through once took the cell the rider was about to reach, and when the fall ended the rider
// registered on the cell the dragged block had left, a row below its partner: the pair came to rest split.
TEST_F(BoardMotion, ABlockDraggedIntoAFallingPairsPathLeavesThePairWhole) {
    emptyRound();
    Block* left = pair(4, 3, 1, 2);
    Block* right = at(5, 3);
    place(5, 0, 3);
    Block* held = place(4, 0, 6);
    press(2.5f, -0.5f);  // the right member
    drag(2.55f, -0.45f, 0.05);
    release();
    press(1.5f, -3.5f);
    drag(1.5f, -2.8f, 0.1);
    hold(1.5f, -2.8f, 30);
    release();
    expectAtRest();
    EXPECT_EQ(left->cell->y, right->cell->y);
    EXPECT_NE(held->cell.get(), left->cell.get());
    expectNoViolations();
}

// Quick, overlapping input as a player gives it: presses on blocks that fall, rise or slide, drags across the
// board, the next-line control, scissors, star and bomb at any moment. After every frame no block is marked
// moving with nothing moving it and the held block is inside the board; whenever the board rests every pair stands
// side by side in one row; and no 13 s of play with nothing held pass without a line.
TEST_F(BoardMotion, RacyInputKeepsEveryMotionInvariant) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        reload();
        startRound();
        violations.clear();
        std::mt19937 rng(seed);
        auto draw = [&rng](int n) { return int(rng() % uint32_t(n)); };
        int lastRound = gc->roundCount;
        double playWithoutLine = 0;
        afterFrame = [&] {
            checkFrame();
            if (!gc->blockSelected && !gc->movingFlag() && tu::rt().tweenCount() == 0) checkPairsAtRest();
            if (gc->roundCount != lastRound) {
                lastRound = gc->roundCount;
                playWithoutLine = 0;
            }
            if (GameManager::state == GameState::PLAYING && !gc->blockSelected) playWithoutLine += 1.0 / 60;
            if (playWithoutLine > 12.0 + 1.0) {
                violations.push_back("no line for 13 s of play");
                playWithoutLine = 0;
            }
        };
        bool held = false;
        for (int step = 0; step < 3000; ++step) {
            if (GameManager::state == GameState::LOSE || GameManager::state == GameState::CONTINUE) break;
            int a = draw(100);
            float x = float(draw(600)) / 100.f - 3.f, y = float(draw(800)) / 100.f - 4.f;
            if (!held && a < 8 && !gc->listAllBlocks.empty()) {
                if (Block* b = gc->listAllBlocks[size_t(draw(int(gc->listAllBlocks.size())))].get()) {
                    tu::Vec3 p = b->gameObject()->position();
                    press(p.x, p.y);
                    held = true;
                    continue;
                }
            }
            if (held && a < 20) {
                drag(x, y, draw(20) / 60.0);
                continue;
            }
            if (held && a < 26) {
                release();
                held = false;
                continue;
            }
            if (a == 30) gc->next_button_pressed();
            if (a == 31 && draw(4) == 0) gc->ScessorsCountDecrease();
            if (a == 32 && draw(8) == 0) {
                gc->filled = 5;
                gc->StarClick();
            }
            if (a == 33 && draw(8) == 0) {
                GameManager::dataSave.bombCount = 2;
                gc->BombCountDecrease();
            }
            if (shown(gc->CongratulationPanel)) gc->CongratulationPanelPlay();
            if (held)
                hold(tu::rt().input().pointer.x, tu::rt().input().pointer.y);
            else
                tick();
        }
        if (held) release();
        expectNoViolations();
    }
}

// A pair dragged toward the right edge with a block under it: the glide once let the partner cross the edge and
// stand 0.9 past it, and a press on the partner out there (the release snap not over yet) pulled only the pressed
// block back onto the board, squeezing the pair; dragged on, its members fell into one column, one above the
// other. The layout and the input are a racy bot's (soak seed 2), cut to the drag.
TEST_F(BoardMotion, APairDraggedToTheEdgeKeepsItsPartnerOnTheBoard) {
    emptyRound();
    const int layout[][3] = {{0, 0, 3},  {1, 0, 2},  {2, 0, 1},  {3, 0, 2}, {4, 0, 1},  {5, 0, 3},
                             {0, 1, 1},  {1, 1, 1},  {2, 1, 30}, {3, 1, 1}, {4, 1, 3},  {5, 1, 0},
                             {0, 2, 30}, {1, 2, 2},  {2, 2, 0},  {3, 2, 0}, {4, 2, 2},  {5, 2, 1},
                             {0, 3, 0},  {2, 3, 30}, {3, 3, 3},  {4, 3, 4}, {0, 4, 30}, {4, 5, 3}};
    for (const auto& b : layout) place(b[0], b[1], b[2]);
    Block* left = pair(4, 4, 0, 2);
    Block* right = at(5, 4);
    violations.clear();
    press(1.780f, 0.244f);
    drag(-0.367f, -1.008f, 0.247);
    tick();
    press(1.795f, -1.282f);
    drag(2.436f, 1.153f, 0.312);
    release();
    tick();
    press(2.958f, 1.125f);
    drag(-2.789f, 1.685f, 0.256);
    release();
    expectAtRest();
    ASSERT_TRUE(left->cell && right->cell);
    EXPECT_EQ(left->cell->y, right->cell->y) << "the pair stands in one row";
    EXPECT_EQ(right->cell->x, left->cell->x + 1) << "side by side";
    expectNoViolations();
}

}  // namespace

// What used to be left marked moving until a repair at the end of the frame now comes to rest at the event itself,
// before anything else of the frame runs: each case below acts by direct calls between two frames and looks at the
// board at once. A held pair member drawn off its cell, dropped by a merge elsewhere or by a join cut, stands on its
// cell with its partner level beside it, under the board and not moving; a partner riding on a falling block that
// loses its join stands on its cell while the block falls on; a rise into a taken cell leaves the block at rest.
TEST_F(BoardMotion, WhatEndsAMotionBringsTheBlockToRestAtOnce) {
    auto standsOnItsCell = [this](const Block* b) {
        SCOPED_TRACE(describe(b));
        EXPECT_FALSE(b->isMoving);
        ASSERT_TRUE(b->cell);
        EXPECT_EQ(b->cell->block.get(), b);
        tu::Vec3 p = b->gameObject()->position(), c = b->cell->gameObject()->position();
        EXPECT_NEAR(p.x, c.x, 1e-4);
        EXPECT_NEAR(p.y, c.y, 1e-4);
        EXPECT_EQ(b->gameObject()->parent(), gc->board.get());
    };
    // The pair on (0, 1) and (1, 1) over two blocks, its left member pressed and drawn off its cell.
    auto holdPairOffItsCell = [this]() -> Block* {
        place(0, 0, 1);
        place(1, 0, 2);
        Block* left = pair(0, 1, 3, 4);
        press(-2.5f, -2.5f);
        for (int i = 1; i <= 4; ++i) hold(-2.5f + 0.04f * float(i), -2.5f + 0.03f * float(i));
        EXPECT_EQ(gc->blockSelected.get(), left);
        EXPECT_GT(std::abs(left->gameObject()->position().x - centre(0, 1).x), 0.05f) << "drawn off its cell";
        return left;
    };
    struct Case {
        const char* what;
        std::function<void()> play;
    };
    const Case cases[] = {
        {"a merge elsewhere drops the drag",
         [&] {
             Block* left = holdPairOffItsCell();
             Block* right = at(1, 1);
             Block* upper = place(4, 1, 5);
             Block* lower = place(4, 0, 5);
             upper->MyMerge(lower);
             EXPECT_EQ(gc->blockSelected.get(), nullptr);
             EXPECT_EQ(id(4, 0), 6);
             standsOnItsCell(left);
             standsOnItsCell(right);
             EXPECT_EQ(left->cell.get(), cell(0, 1));
             EXPECT_EQ(right->cell.get(), cell(1, 1));
             EXPECT_FALSE(gc->movingFlag());
         }},
        {"a join cut under the pointer",
         [&] {
             Block* left = holdPairOffItsCell();
             Block* right = at(1, 1);
             gc->UnAttach(left);
             EXPECT_TRUE(left->isMoving) << "still held";
             standsOnItsCell(right);
             EXPECT_EQ(right->cell.get(), cell(1, 1));
         }},
        {"a rider whose join is cut while its carrier falls",
         [&] {
             Block* left = pair(0, 2, 3, 4);
             Block* right = at(1, 2);
             press(-2.5f, -1.5f);
             hold(-2.5f, -1.5f, 2);
             release();  // the snap, then the fall with the right member riding on the left one
             tickUntil([&] { return left->cell.get() == cell(0, 1); }, 1);
             ASSERT_EQ(right->gameObject()->parent(), left->gameObject()) << "the partner rides on the falling block";
             ASSERT_TRUE(left->isMoving);
             gc->UnAttach(left);
             standsOnItsCell(right);
             EXPECT_TRUE(left->isMoving) << "its own fall goes on";
         }},
        {"a rise into a taken cell",
         [&] {
             Block* low = place(2, 0, 1);
             place(2, 1, 2);
             low->MoveUp();
             standsOnItsCell(low);
             EXPECT_EQ(low->cell.get(), cell(2, 0));
             EXPECT_FALSE(gc->movingFlag());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        emptyRound();
        violations.clear();
        c.play();
        release();
        expectTheLinesGoOn();
        expectNoViolations();
    }
}
