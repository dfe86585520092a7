// Power-ups, coins and the star meter: stocks, prices, toasts and badges of the paid controls, the bomb's band
// and the star's cross with their waits, the scissors, the star meter, the menu texts, and records edited by
// hand (negative or huge coin counts, saturation).
#include <map>

#include "board_fixture.h"
#include "shell/data_save_module.h"

namespace {

using board_test::BoardScene;

// Helpers shared by the tests below. Each test drives the controller through its public methods
// and checks state, stocks, coins and badges, with time moved on by frames rather than by the real
// clock.
class BoardPowerUps : public BoardScene {
protected:
    /// Every cell filled; no two equal blocks stand one above the other, so nothing merges.
    void fillBoard() {
        // The number rises by one going up a column and wraps after 18, so vertical neighbours
        // always differ: in column 2, row 2 holds 18 and row 3 holds 0.
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 8; ++y) place(x, y, (x * 8 + y) % 19);
    }
    /// Runs frames until the state is PLAYING again and returns, per cell, the game time (since now) at which
    /// its block went; cells whose block stayed are absent.
    std::map<std::pair<int, int>, double> watchDestruction(double limit) {
        // The handles are taken before the first frame, because a handle tests false once its
        // block is destroyed. The caller must have left PLAYING already, or the loop ends before
        // its first frame and the map comes back empty.
        std::map<std::pair<int, int>, double> gone;
        std::vector<tu::Handle<Block>> held;
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 8; ++y) held.push_back(at(x, y));
        double t0 = tu::rt().time();
        // One pass is one frame at 60 per second, so a limit of 3 allows 180 frames. If play never
        // resumes, the loop ends there and resumedAfter comes out near the limit, which fails the
        // callers' timing checks.
        for (int i = 0; i < int(limit * 60) && GameManager::state != GameState::PLAYING; ++i) {
            frame();
            // Handles were pushed column by column, so cell (x, y) is at x * 8 + y. The count test
            // keeps the first time seen. A cell that was empty from the start is recorded on the
            // first frame, so it counts as gone.
            for (int x = 0; x < 6; ++x)
                for (int y = 0; y < 8; ++y)
                    if (!held[size_t(x * 8 + y)] && !gone.count({x, y})) gone[{x, y}] = tu::rt().time() - t0;
        }
        resumedAfter = tu::rt().time() - t0;
        return gone;
    }
    // Game time from the call of watchDestruction to the return of PLAYING, set by each call.
    double resumedAfter = 0;
    // Both parts are needed: hiding a toast switches off the parent object and leaves the text in
    // place, so the text alone could belong to an earlier toast.
    bool toastShown(const std::string& text) const {
        return gc->ToastText->text == text && gc->ToastText->gameObject()->parent()->activeSelf();
    }
    // The count and price texts sit inside the object that is shown or hidden, so visibility is
    // checked on the parent and not on the text.
    static tu::Object* badge(const tu::Handle<tu::Text>& t) { return t->gameObject()->parent(); }
};

TEST_F(BoardPowerUps, PaidControlsTakeTheStockOrTheirPriceOrRefuse) {
    enum Kind { Bomb, Time, Scissors };
    struct Case {
        Kind kind;
        int32_t stock, coins;
        bool works;
        int32_t stockAfter, coinsAfter;
    };
    const Case cases[] = {
        {Bomb, 0, 75, true, 0, 0},         {Bomb, 0, 74, false, 0, 74},   {Bomb, 2, 10, true, 1, 10},
        {Bomb, 0, -1000, false, 0, -1000}, {Time, 0, 25, true, 0, 0},     {Time, 0, 24, false, 0, 24},
        {Time, 1, 0, true, 0, 0},          {Scissors, 0, 35, true, 0, 0}, {Scissors, 0, 34, false, 0, 34},
        {Scissors, 3, 99, true, 2, 99},    {Bomb, -5, 80, true, -5, 5},   {Time, 0, INT32_MAX, true, 0, INT32_MAX - 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " stock " << c.stock << " coins " << c.coins);
        reload();
        emptyRound();
        place(0, 0, 1);
        place(1, 0, 2);
        ASSERT_TRUE(gc->fixturePair(0, 0));  // something for the scissors to cut
        DataSaveModule& d = GameManager::dataSave;
        int32_t& stock = c.kind == Bomb ? d.bombCount : c.kind == Time ? d.TimeCount : d.ScessorsCount;
        stock = c.stock;
        gc->coin = c.coins;
        d.totalCoins = 12345;  // the controls write the game screen's coins back
        wait(3.0);
        float barBefore = gc->iTimelineProgress->fill;
        int roundCount = gc->roundCount;
        if (c.kind == Bomb) gc->BombCountDecrease();
        if (c.kind == Time) gc->TimeCountDecrease();
        if (c.kind == Scissors) gc->ScessorsCountDecrease();
        EXPECT_EQ(stock, c.stockAfter);
        EXPECT_EQ(gc->coin, c.coinsAfter);
        EXPECT_EQ(toastShown("Not Enough Coins"), !c.works);
        if (!c.works) {
            EXPECT_EQ(d.totalCoins, 12345) << "a refusal writes nothing";
            EXPECT_EQ(GameManager::state, GameState::PLAYING);
            EXPECT_FALSE(gc->bomb);
            continue;
        }
        EXPECT_EQ(d.totalCoins, c.coinsAfter);
        EXPECT_NE(tu::prefs().getString("Data").find("\"totalCoins\":" + std::to_string(c.coinsAfter)),
                  std::string::npos)
            << "saved at once";
        if (c.stock < 1) {
            EXPECT_EQ(gc->gamplayCoins->text, std::to_string(c.coinsAfter)) << "the price shows at once";
        }
        switch (c.kind) {
            case Bomb:
                EXPECT_TRUE(gc->bomb);
                EXPECT_TRUE(shown(gc->BoostBg));
                EXPECT_EQ(GameManager::state, GameState::MyState);
                break;
            case Time:
                EXPECT_EQ(GameManager::state, GameState::PLAYING);
                EXPECT_EQ(gc->roundCount, roundCount + 1);
                EXPECT_LT(barBefore, 0.8f);
                EXPECT_GT(gc->iTimelineProgress->fill, 0.99f) << "the bar is full again";
                break;
            case Scissors:
                EXPECT_EQ(GameManager::state, GameState::MyState);
                break;
        }
        // Exactly one of the count and price badges is shown.
        const tu::Handle<tu::Text>& count = c.kind == Bomb   ? gc->BombCountText
                                            : c.kind == Time ? gc->TimeCountText
                                                             : gc->ScessorsCountText;
        const tu::Handle<tu::Text>& price = c.kind == Bomb   ? gc->BombPriceText
                                            : c.kind == Time ? gc->TimePriceText
                                                             : gc->ScessorsPriceText;
        EXPECT_EQ(count->text, c.stockAfter < 1 ? "0" : std::to_string(c.stockAfter));
        EXPECT_EQ(shown(badge(count)), c.stockAfter >= 1);
        EXPECT_EQ(shown(badge(price)), c.stockAfter < 1);
    }
}

TEST_F(BoardPowerUps, ControlsDoNothingOutsidePlay) {
    emptyRound();
    GameManager::dataSave.bombCount = 2;
    // MyState is the state a running power-up or an open panel leaves behind, so this stands for a
    // press in the middle of one.
    GameManager::state = GameState::MyState;
    gc->BombCountDecrease();
    gc->TimeCountDecrease();
    gc->ScessorsCountDecrease();
    gc->filled = 5;
    gc->StarClick();
    EXPECT_EQ(GameManager::dataSave.bombCount, 2);
    EXPECT_FALSE(gc->bomb);
    EXPECT_FALSE(gc->booast);
    EXPECT_FALSE(gc->ToastText->gameObject()->parent()->activeSelf());
}

// MyState ends only when the last of its holds is resolved, and a control pressed while a power-up is armed
// (whatever the state reads) arms nothing more and takes nothing.
TEST_F(BoardPowerUps, TheRoundPlaysAgainOnlyWhenEveryHoldIsResolved) {
    // The four things that hold the round: an open panel, an armed bomb, an armed star, and a bomb
    // already emptying its band.
    enum Hold { Panel, Bomb, Star, BombRoutine };
    struct Case {
        Hold first, second;
    };
    // Both holds are taken before either is resolved, and the first taken is resolved first. The
    // state in between shows whether the second was still counted, with routines and panels ending
    // in either order.
    const Case cases[] = {{Panel, BombRoutine}, {BombRoutine, Panel}, {Panel, Bomb}, {Star, Panel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "holds " << c.first << " then " << c.second);
        reload();
        emptyRound();
        // Six different numbers, so nothing merges, and there is a block at each end for the two
        // bomb calls to aim at.
        for (int x = 0; x < 6; ++x) place(x, 0, x + 1);
        auto take = [&](Hold h) {
            // The state is set by hand before each hold, and the star is armed through its flag
            // alone, so no points or stock are needed here.
            GameManager::state = GameState::MyState;
            if (h == Panel) gc->CongratulationPanelActive(14);
            if (h == Bomb) gc->BombClick();
            if (h == Star) gc->booast = true;
            if (h == BombRoutine) gc->DestroyBlockListBomb(at(5, 0), 5, 0);
        };
        auto resolve = [&](Hold h) {
            if (h == Panel) gc->CongratulationPanelPlay();
            if (h == Bomb || h == Star) {  // what the press handler does with the pressed block
                gc->bomb = gc->booast = false;
                gc->DestroyBlockListBomb(at(0, 0), 0, 0);
            }
            // The bomb routine takes 0.1 + 6 * 0.2 = 1.3 s, so 1.5 s covers it. The panel resolves
            // at once and needs no wait.
            if (h != Panel) wait(1.5);  // the routine runs to its end
        };
        take(c.first);
        take(c.second);
        resolve(c.first);
        EXPECT_EQ(GameManager::state, GameState::MyState) << "the second hold still holds";
        resolve(c.second);
        EXPECT_EQ(GameManager::state, GameState::PLAYING);
    }

    reload();
    emptyRound();
    place(2, 0, 4);
    // With no stock the bomb has to be bought, which takes 100 coins down to 25.
    GameManager::dataSave.bombCount = 0;
    gc->coin = 100;
    gc->BombCountDecrease();
    ASSERT_TRUE(gc->bomb);
    EXPECT_EQ(gc->coin, 25);
    GameManager::state = GameState::PLAYING;  // as a stray state change would; the armed bomb still counts
    gc->BombCountDecrease();
    // Enough points for a star, so having too few cannot be the reason why StarClick does nothing.
    gc->filled = 5;
    gc->StarClick();
    EXPECT_EQ(gc->coin, 25) << "one purchase arms one bomb";
    EXPECT_FALSE(gc->booast);
    EXPECT_FLOAT_EQ(gc->filled, 5.f);
}

TEST_F(BoardPowerUps, BombAndStarAreNotArmedOnAnEmptyBoard) {
    // Armed, they hold the round in MyState until a block is pressed; with none to press the round would stall.
    emptyRound();
    GameManager::dataSave.bombCount = 1;
    gc->coin = 500;
    gc->filled = 5;
    gc->BombCountDecrease();
    gc->StarClick();
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    EXPECT_FALSE(gc->bomb);
    EXPECT_FALSE(gc->booast);
    EXPECT_EQ(GameManager::dataSave.bombCount, 1);
    EXPECT_EQ(gc->coin, 500);
    EXPECT_FLOAT_EQ(gc->filled, 5.f);
    // The same points with one block on the board now arm the star, which shows that the empty
    // board was what stopped it.
    place(2, 0, 4);
    gc->StarClick();
    EXPECT_TRUE(gc->booast);
    EXPECT_EQ(GameManager::state, GameState::MyState);
}

// A merge can still take the last blocks while a bomb or star is armed: a held star block dropped on the other one,
// or two 18s meeting while the power-up is bought during their slide. With nothing left to press, the armed
// power-up goes back where it came from and the round plays again; it once held the round in MyState for good,
// with no line to come and Back unable to pause it.
TEST_F(BoardPowerUps, APowerUpArmedWhenTheLastBlocksMergeAwayIsPutBack) {
    // Each way of arming takes something different, so each needs its own return: a bomb to the
    // stock, 75 coins to the purse, or the star with its points.
    enum Arm { BombFromStock, BombForCoins, Star };
    enum Empty { StarBlocksMeet, EighteensMeet };
    for (Arm arm : {BombFromStock, BombForCoins, Star})
        for (Empty how : {StarBlocksMeet, EighteensMeet}) {
            SCOPED_TRACE(testing::Message() << "armed " << arm << ", emptied " << how);
            reload();
            emptyRound();
            GameManager::dataSave.bombCount = arm == BombFromStock ? 1 : 0;
            GameManager::dataSave.StarCount = arm == Star ? 1 : 0;
            // The screen's coins and the saved total start equal, because a refund has to reach
            // both.
            gc->coin = GameManager::dataSave.totalCoins = 100;
            // Seven points rather than five, so that points above the price of a star are checked
            // too. With the star blocks' own point the meter must end at 7 + 1 = 8.
            gc->filled = arm == Star ? 7.f : 0.f;
            auto arming = [&] { arm == Star ? gc->StarClick() : gc->BombCountDecrease(); };
            if (how == StarBlocksMeet) {
                place(0, 0, board::kStarId);
                place(2, 0, board::kStarId);
                // Cells are one unit wide and column 0 is centred at x = -2.5, so this presses the
                // star block in column 2, row 0. The short drag gets it held, the power-up is
                // armed, and only then is it carried to column 0 and dropped.
                press(-0.5f, -3.5f);
                drag(-1.f, -3.5f, 0.1);
                arming();
                drag(-2.5f, -3.5f, 0.3);
                release();
            } else {
                place(3, 0, 18);
                place(3, 1, 18);
                gc->AllBlockMerge();  // the upper 18 slides onto the lower one
                // Arming must come straight after the merge has begun: both blocks are still on
                // the board during the slide, and once they are gone the control would refuse.
                arming();
            }
            ASSERT_TRUE(gc->bomb || gc->booast || GameManager::state == GameState::PLAYING) << "it was armed";
            wait(0.5);
            ASSERT_EQ(liveBlocks(), 0) << "the merge took the last blocks";
            // An open panel is a hold of its own, so it has to be closed before the state can show
            // whether the power-up let go.
            if (shown(gc->CongratulationPanel)) gc->CongratulationPanelPlay();  // the 19's milestone panel
            EXPECT_FALSE(gc->bomb);
            EXPECT_FALSE(gc->booast);
            EXPECT_FALSE(shown(gc->BoostBg));
            EXPECT_EQ(GameManager::state, GameState::PLAYING);
            EXPECT_EQ(GameManager::dataSave.bombCount, arm == BombFromStock ? 1 : 0);
            EXPECT_EQ(gc->coin, 100);
            EXPECT_EQ(GameManager::dataSave.totalCoins, 100);
            float starPoints = how == StarBlocksMeet ? 1.f : 0.f;  // two star blocks meeting make a point
            EXPECT_FLOAT_EQ(gc->filled, (arm == Star ? 7.f : 0.f) + starPoints);
            EXPECT_EQ(GameManager::dataSave.StarCount, arm == Star ? 1 : 0);
            // PLAYING alone would not prove that the round runs, so the test also waits for a
            // further line to arrive.
            int before = gc->roundCount;
            wait(13);
            EXPECT_GT(gc->roundCount, before) << "the lines go on";
        }
}

TEST_F(BoardPowerUps, ScissorsCutEveryJoinOneAfterAnotherOrSayNothingToCut) {
    emptyRound();
    GameManager::dataSave.ScessorsCount = 1;
    gc->ScessorsCountDecrease();
    EXPECT_TRUE(toastShown("Nothing to Cut"));
    EXPECT_EQ(GameManager::dataSave.ScessorsCount, 1) << "nothing is taken";
    EXPECT_EQ(GameManager::state, GameState::PLAYING);

    // Two joined pairs with column 2 empty between them, so there are exactly two joins to cut,
    // one at column 0 and one at column 3.
    place(0, 0, 1);
    place(1, 0, 2);
    place(3, 0, 4);
    place(4, 0, 5);
    ASSERT_TRUE(gc->fixturePair(0, 0));
    ASSERT_TRUE(gc->fixturePair(3, 0));
    // Empties the trigger log, and the sounds call with its result dropped does the same for the
    // sounds, so the counts at the end cover the cuts alone.
    tu::firedTriggers().clear();
    sounds();
    gc->ScessorsCountDecrease();
    EXPECT_EQ(GameManager::dataSave.ScessorsCount, 0);
    EXPECT_EQ(GameManager::state, GameState::MyState);
    EXPECT_TRUE(gc->ScessorAnim->gameObject()->activeSelf());
    EXPECT_FALSE(at(0, 0)->isAttached) << "the first join goes at once";
    EXPECT_TRUE(at(3, 0)->isAttached);
    // Columns 0 and 1 are centred at -2.5 and -1.5, so the line between them is at -2.0.
    EXPECT_NEAR(gc->ScessorAnim->gameObject()->position().x, -2.0f, 1e-4) << "over the first line";
    // The checks fall at 0.65 s and 0.75 s, on either side of the second cut at 0.7 s. The last
    // wait reaches 1.45 s, just past the 1.4 s that two cuts take, when play resumes.
    wait(0.65);
    EXPECT_TRUE(at(3, 0)->isAttached);
    wait(0.1);
    EXPECT_FALSE(at(3, 0)->isAttached) << "the second 0.7 s later";
    EXPECT_EQ(GameManager::state, GameState::MyState);
    wait(0.7);
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    EXPECT_FALSE(gc->ScessorAnim->gameObject()->activeSelf());
    int cuts = 0;
    for (auto& [anim, name] : tu::firedTriggers()) cuts += name == "cut" && anim.get() == gc->ScessorAnim.get();
    EXPECT_EQ(cuts, 2);
    auto s = sounds();
    EXPECT_EQ(std::count(s.begin(), s.end(), "SYNTHESIS"), 2);
}

// A block dragged while the scissors wait runs the gravity pass, which re-sorts the block list: a join that moves
// to an earlier place in the list must still be cut.
TEST_F(BoardPowerUps, ScissorsCutEveryJoinWhenTheListIsResortedBetweenCuts) {
    emptyRound();
    // List order: the lone block, the first pair's parent, the second pair, the first pair's right block.
    place(5, 0, 9);
    place(0, 0, 1);
    place(2, 0, 4);
    place(3, 0, 5);
    place(1, 0, 2);
    ASSERT_TRUE(gc->fixturePair(0, 0));
    ASSERT_TRUE(gc->fixturePair(2, 0));
    GameManager::dataSave.ScessorsCount = 1;
    gc->ScessorsCountDecrease();
    ASSERT_EQ(GameManager::state, GameState::MyState);
    ASSERT_FALSE(at(0, 0)->isAttached) << "the first join goes at once";
    // The lone block is lifted one row during the wait after the first cut.
    press(centre(5, 0).x, centre(5, 0).y);
    drag(centre(5, 1).x, centre(5, 1).y, 0.2);
    ASSERT_EQ(id(5, 1), 9) << "the lifted block stands on its new cell";
    release();
    ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::PLAYING; }, 3.0));
    EXPECT_FALSE(at(2, 0)->isAttached) << "every join on the board is cut";
    EXPECT_FALSE(at(3, 0)->isAttached);
    for (auto& h : gc->listAllBlocks) EXPECT_FALSE(h->isAttached);
}

TEST_F(BoardPowerUps, TheBombEmptiesABandOutwardOneColumnPerStep) {
    struct Case {
        int x, y, r0;
    };
    // r0 is the lowest row of a band three rows high. It is y - 1 kept within 0 to 5 so that the
    // band stays on the board: row 7 gives 5 rather than 6, and row 0 gives 0 rather than -1.
    const Case cases[] = {{0, 0, 0}, {3, 7, 5}, {2, 3, 2}, {5, 6, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bomb at " << c.x << "," << c.y);
        reload();
        emptyRound();
        fillBoard();
        // The routine is called directly, without the press that would have left PLAYING, and
        // watchDestruction stops at once while the state is PLAYING.
        GameManager::state = GameState::MyState;
        gc->DestroyBlockListBomb(at(c.x, c.y), c.x, c.y);
        auto gone = watchDestruction(3);
        // From column 2 the farthest column is 3 steps away, yet play still resumes only after all
        // six steps, at 1.3 s.
        EXPECT_NEAR(resumedAfter, 0.1 + 6 * 0.2, 0.03) << "six steps whatever the column";
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 8; ++y) {
                bool inBand = y >= c.r0 && y <= c.r0 + 2;
                auto it = gone.find({x, y});
                ASSERT_EQ(it != gone.end(), inBand) << "cell " << x << "," << y;
                if (inBand) {
                    // Columns at the same distance go together: for the bomb in column 2, columns
                    // 1 and 3 go at 0.3 s and column 5 at 0.7 s.
                    EXPECT_NEAR(it->second, 0.1 + 0.2 * std::abs(x - c.x), 0.03) << "cell " << x << "," << y;
                }
            }
    }
}

TEST_F(BoardPowerUps, TheStarEmptiesTheCrossNearestFirstOneBlockPerTenthOfASecond) {
    emptyRound();
    fillBoard();
    // A hole in the cross costs no time.
    Block* hole = at(4, 3);
    // The cell is given up before the object is destroyed, and the frame lets the destruction take
    // effect, so the star finds an empty cell there.
    hole->releaseCell();
    tu::Destroy(hole->gameObject());
    frame();
    // At each distance the order is left, right, down, up, leaving out the hole and cells off the
    // board. Distance 2 would have (4, 3) second, so (2, 1) moves up into its turn, and at
    // distance 3 there is no left cell.
    const std::vector<std::pair<int, int>> order = {{2, 3}, {1, 3}, {3, 3}, {2, 2}, {2, 4}, {0, 3},
                                                    {2, 1}, {2, 5}, {5, 3}, {2, 0}, {2, 6}, {2, 7}};
    GameManager::state = GameState::MyState;
    gc->DestroyBlockList(at(2, 3), 2, 3);
    auto gone = watchDestruction(3);
    // The hole's handle was empty before the watch began, so it is recorded with the twelve blocks
    // and makes thirteen.
    ASSERT_EQ(gone.size(), order.size() + 1) << "the cross and the hole";
    for (size_t k = 0; k < order.size(); ++k) {
        auto it = gone.find(order[k]);
        ASSERT_NE(it, gone.end());
        // The index gives the time: (5, 3) is entry 8 and goes at 0.8 s, although it lies beyond
        // the hole.
        EXPECT_NEAR(it->second, 0.1 * double(k), 0.03) << "block " << k;
    }
    EXPECT_NEAR(resumedAfter, 0.1 * double(order.size()), 0.03);
}

TEST_F(BoardPowerUps, FiveStarMergesMakeAStarAndTheStarControlArmsIt) {
    emptyRound();
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(testing::Message() << "star merge " << k);
        // Two star blocks leave nothing behind when they meet, so every pass can use the same two
        // cells.
        place(2, 0, 30);
        place(2, 1, 30);
        wait(0.3);
        EXPECT_FLOAT_EQ(gc->filled, float(k));
        // The picture wraps where the points do not: three points fill it to 0.6, and the fifth
        // empties it while filled stays at 5 until the star is used.
        EXPECT_NEAR(gc->ImageFilled->fill, float(k % 5) / 5.f, 1e-6);
        EXPECT_EQ(GameManager::dataSave.StarCount, k / 5);
        EXPECT_EQ(shown(gc->filledStar), k == 5);
        EXPECT_EQ(shown(badge(gc->StarCountText)), k == 5);
    }
    EXPECT_EQ(gc->StarCountText->text, "1");
    EXPECT_NE(tu::prefs().getString("Data").find("\"StarCount\":1"), std::string::npos);
    place(0, 0, 9);  // a block to aim at
    gc->StarClick();
    EXPECT_TRUE(gc->booast);
    EXPECT_TRUE(shown(gc->BoostBg));
    EXPECT_FALSE(shown(gc->filledStar));
    EXPECT_EQ(GameManager::dataSave.StarCount, 0);
    EXPECT_FLOAT_EQ(gc->filled, 0.f);
    EXPECT_EQ(GameManager::state, GameState::MyState);
    GameManager::state = GameState::PLAYING;
    gc->StarClick();
    EXPECT_EQ(GameManager::state, GameState::PLAYING) << "fewer than 5 points do nothing";
}

// The "star ready" marker shows exactly while a star is in stock: a new round (stock 0 on every load) starts
// without it, whatever the last round left.
TEST_F(BoardPowerUps, TheStarReadyMarkerFollowsTheStock) {
    emptyRound();
    // Adds the five points directly, without star blocks having to merge.
    for (int k = 0; k < 5; ++k) gc->FilledImage();
    ASSERT_EQ(GameManager::dataSave.StarCount, 1);
    ASSERT_TRUE(shown(gc->filledStar));
    gc->ClearLevel();
    startRound();
    EXPECT_EQ(GameManager::dataSave.StarCount, 0);
    EXPECT_FALSE(shown(gc->filledStar)) << "no star is ready in the new round";
    // A star added straight to the stock must show the marker too, with no points gathered in this
    // round.
    gc->StarCountIncrease(1);
    EXPECT_TRUE(shown(gc->filledStar));
}

// Clearing the board stops the scissors where they stand, and their animation goes with them.
TEST_F(BoardPowerUps, ClearingTheBoardDuringTheScissorsHidesTheirAnimation) {
    emptyRound();
    // Two joins, at columns 0 and 2, so a cut is still to come when the board is cleared at 0.3 s.
    for (int x = 0; x < 4; ++x) place(x, 0, x + 1);
    gc->fixturePair(0, 0);
    gc->fixturePair(2, 0);
    gc->ScessorsCountDecrease();
    ASSERT_TRUE(gc->ScessorAnim->gameObject()->activeSelf());
    wait(0.3);
    gc->ClearLevel();
    EXPECT_FALSE(gc->ScessorAnim->gameObject()->activeSelf());
    // Goes past 0.7 s, when the second cut would have been due, to show that the stopped routine
    // does not bring the animation back.
    wait(1.0);
    EXPECT_FALSE(gc->ScessorAnim->gameObject()->activeSelf());
}

TEST_F(BoardPowerUps, StocksAndCoinsSaturate) {
    emptyRound();
    // Plain 32-bit addition would turn the second increase into a negative stock; it has to stay
    // at the maximum.
    gc->BombCountIncrease(INT32_MAX);
    gc->BombCountIncrease(INT32_MAX);
    EXPECT_EQ(GameManager::dataSave.bombCount, INT32_MAX);
    EXPECT_EQ(gc->BombCountText->text, std::to_string(INT32_MAX));
    // A stock of 2 plus INT32_MIN fits the type, so it is kept as it is: stocks are not held at
    // zero, only their text is.
    gc->TimeCountIncrease(INT32_MIN);
    EXPECT_EQ(GameManager::dataSave.TimeCount, INT32_MIN + 2);
    EXPECT_EQ(gc->TimeCountText->text, "0");
    // With both counters at the top, the coins earned by the merge below must leave them there and
    // not wrap round to a negative count.
    gc->coin = INT32_MAX;
    gc->currentCoin = INT32_MAX;
    place(0, 0, 3, true);
    place(0, 1, 3);
    wait(0.3);
    EXPECT_EQ(gc->coin, INT32_MAX);
    EXPECT_EQ(gc->currentCoin, INT32_MAX);
    EXPECT_EQ(GameManager::dataSave.totalCoins, INT32_MAX);
}

// A record edited by hand: what the round start reads back.
class BoardEditedRecord : public BoardPowerUps {
protected:
    // The record has to be written before the scene loads, since the round start reads it then.
    // The star stock is the largest 32-bit value, so any of it carried over into the points would
    // show.
    void beforeLoad() override {
        tu::prefs().setString("Data",
                              "{\"score\":0,\"bestScore\":5,\"winCount\":3,\"levelMax\":4,\"totalCoins\":-1000,"
                              "\"bombCount\":0,\"TimeCount\":0,\"ScessorsCount\":0,\"StarCount\":2147483647,"
                              "\"noAds\":false,\"soundVolume\":1.0,\"musicVolume\":1.0}");
    }
};

TEST_F(BoardEditedRecord, ANegativeCoinCountBuysNothing) {
    emptyRound();
    // A block to aim at, so that the bomb is refused for its price and not for an empty board.
    place(0, 0, 9);
    EXPECT_EQ(gc->coin, -1000);
    EXPECT_EQ(gc->tBest->text, "5");
    EXPECT_EQ(gc->tWinCount->text, "x 3");
    EXPECT_FLOAT_EQ(gc->filled, 0.f) << "every load sets the star stock to 0";
    gc->BombCountDecrease();
    EXPECT_TRUE(toastShown("Not Enough Coins"));
    // Hidden by hand, so that the next check sees a toast raised by the time control and not the
    // one left by the bomb.
    gc->ToastText->gameObject()->parent()->setActive(false);
    gc->TimeCountDecrease();
    EXPECT_TRUE(toastShown("Not Enough Coins"));
    EXPECT_EQ(gc->coin, -1000);
    EXPECT_EQ(GameManager::dataSave.totalCoins, -1000);
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    EXPECT_FALSE(gc->bomb);
}

TEST_F(BoardPowerUps, MenuTextsRefreshShortlyAfterTheControllerIsEnabled) {
    GameManager::dataSave.bestScore = 321;
    GameManager::dataSave.totalCoins = 45;
    gc->AfterEnable();
    // The two waits end at 0.05 s and 0.15 s, so the refresh must fall between them: neither at
    // once nor noticeably late.
    wait(0.05);
    EXPECT_NE(gc->MainHighscore->text, "321");
    wait(0.1);
    EXPECT_EQ(gc->MainHighscore->text, "321");
    EXPECT_EQ(gc->MainTotalCoins->text, "45");
}

TEST_F(BoardPowerUps, TheToastShowsTheTermAndHidesItself) {
    gc->ToastMessageShow("Nothing to Cut");
    EXPECT_TRUE(toastShown("Nothing to Cut"));
    // Checks at 1.9 s and 2.1 s, on either side of the moment when the toast hides.
    wait(1.9);
    EXPECT_TRUE(shown(gc->ToastText->gameObject()->parent()));
    wait(0.2);
    EXPECT_FALSE(shown(gc->ToastText->gameObject()->parent())) << "2 s after it was shown";
}

}  // namespace
