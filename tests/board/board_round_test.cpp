// Round flow and timeline: the opening twelve blocks, new lines and their draws, the line step's timing and
// waits, the 12/10/8 s bars, pause, the next-line button, the loss test with the continue-or-lose decision,
// one timeline cycle in every path, home and clear, focus, and a determinism hash.
#include <functional>
#include <sstream>

#include "board_fixture.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "services/ads_manager.h"

namespace {

using board_test::BoardScene;

// Adds round-flow helpers to the shared board scene: counting a row, building a column that is
// about to lose, reading the bar, and timing a condition in game time. The tests below drive the
// game controller through `gc` and check its state, its counters and the number of live timeline
// cycles.
class BoardRound : public BoardScene {
protected:
    // Counts the occupied cells of row y; a negative id marks an empty cell, and tier 0 counts as
    // a block.
    int rowCount(int y) const {
        int n = 0;
        for (int x = 0; x < 6; ++x) n += id(x, y) >= 0 ? 1 : 0;
        return n;
    }
    /// Column 0 full with distinct tiers, so a block stands in the top row and nothing merges or falls.
    void fillColumnZero() {
        // Rows 0 to 7 get ids 3 to 10, so no two vertical neighbours are equal. The cells must be
        // free beforehand, which is why callers empty the board first.
        for (int y = 0; y < 8; ++y) place(0, y, y + 3);
    }
    float bar() const { return gc->iTimelineProgress->fill; }
    /// Runs frames until pred holds (at most `limit` s) and returns the game time it took.
    template <class P>
    double timeUntil(P pred, double limit) {
        // Measured on the runtime's game clock, not on wall time. The wait is checked with EXPECT
        // because ASSERT cannot be used in a function that returns a value; on a timeout the test
        // is marked failed and the elapsed time still comes back.
        double t0 = tu::rt().time();
        EXPECT_TRUE(waitUntil(pred, limit));
        return tu::rt().time() - t0;
    }
    static std::vector<tu::SentEvent> events() { return tu::scripted().sentEvents(true); }
};

TEST_F(BoardRound, ARoundOpensWithTwelveBlocksInTwoLines) {
    // Several seeds are tried because the opening draws are random. The seed is set after the
    // reload and before the round starts, so the round's draws begin from it.
    for (uint64_t seed : {1u, 2u, 5u, 11u, 23u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        reload();
        tu::Random::seed(seed);
        startRound();
        EXPECT_EQ(GameManager::state, GameState::PLAYING);
        EXPECT_EQ(gc->roundCount, 1) << "the first cycle started";
        EXPECT_EQ(gc->levelMax, 3);
        EXPECT_EQ(GameManager::heart, 2);
        EXPECT_EQ(gc->adCount14, -1);
        EXPECT_EQ(gc->adCount19, -1);
        EXPECT_FALSE(gc->nextButton->interactable);
        wait(0.3);
        EXPECT_EQ(liveBlocks(), 12);
        EXPECT_EQ(rowCount(0), 6);
        EXPECT_EQ(rowCount(1), 6);
        for (int y = 2; y < 8; ++y) EXPECT_EQ(rowCount(y), 0);
        for (int y = 0; y < 2; ++y) {
            int pairs = 0;
            for (int x = 0; x < 6; ++x) {
                Block* b = at(x, y);
                // A new round has levelMax 3, and its lines hold tiers 0 to 2 or the star, id 30.
                EXPECT_TRUE(b->ID() <= 2 || b->ID() == 30);
                EXPECT_FALSE(b->isCoined) << "no coin before the scene's first bar ran out";
                EXPECT_FALSE(b->isMoving);
                EXPECT_EQ(b->gameObject()->position(), centre(x, y));
                // The left member of a pair carries attachParent, so counting that flag counts
                // each pair once. A parent in column 5 would have no right neighbour, hence the
                // fatal check before at(x + 1, y) is read.
                if (b->attachParent) {
                    ++pairs;
                    ASSERT_LT(x, 5);
                    EXPECT_EQ(b->listAllBlocksAttachTo.at(0).get(), at(x + 1, y)) << "joined to its right neighbour";
                    EXPECT_NE(b->ID(), 30);
                    EXPECT_NE(at(x + 1, y)->ID(), 30) << "a star block is never a pair member";
                }
            }
            EXPECT_LE(pairs, 1);
        }
    }
}

TEST_F(BoardRound, NewLinesKeepTheirDrawRules) {
    startRound();
    // Set by hand so that coins can be drawn at once; otherwise the flag comes on when the scene's
    // first bar runs out.
    gc->coinStart = true;
    int coinLines = 0;
    for (int line = 0; line < 40; ++line) {
        // Emptying the board before each line keeps the stack from reaching the top during 40
        // lines, and leaves row 0 holding just the line under test.
        gc->fixtureClear();
        // Calls the handler directly instead of clicking the button, which would ignore clicks for
        // about 5 s after each line.
        gc->next_button_pressed();
        wait(0.2);
        int stars = 0, coins = 0, pairs = 0;
        for (int x = 0; x < 6; ++x) {
            Block* b = at(x, 0);
            ASSERT_NE(b, nullptr);
            // The comparisons add 0 or 1, so each sum is the number of such blocks in the line.
            stars += b->ID() == 30;
            coins += b->isCoined;
            pairs += b->attachParent;
            if (b->isCoined) {
                EXPECT_NE(b->ID(), 30) << "the coin column differs from the star column";
            }
            if (b->ID() == 30) {
                EXPECT_FALSE(b->isAttached);
            }
        }
        EXPECT_LE(stars, 1);
        EXPECT_LE(coins, 1);
        EXPECT_LE(pairs, 1);
        coinLines += coins;
    }
    // Coins come by chance, so a single line may have none; the test asks for at least one over
    // all 40 lines.
    EXPECT_GT(coinLines, 0) << "coin blocks come once coinStart is set";
}

TEST_F(BoardRound, ALineRisesEveryBlockOneRow) {
    emptyRound();
    // The three ids differ, so the placed blocks cannot merge with one another and the total stays
    // at 3 placed plus 6 new, which makes 9.
    place(0, 0, 5);
    place(0, 1, 6);
    place(3, 0, 7);
    gc->next_button_pressed();
    wait(0.2);
    EXPECT_EQ(id(0, 1), 5);
    EXPECT_EQ(id(0, 2), 6);
    EXPECT_EQ(id(3, 1), 7);
    EXPECT_EQ(rowCount(0), 6) << "the new line took row 0";
    EXPECT_EQ(liveBlocks(), 9);
}

TEST_F(BoardRound, TheLineStepFollowsTheEmptyBarByItsWaits) {
    startRound();
    // An empty board keeps the opening blocks out of the way: the later counts of 0 and then 6 can
    // come from the new line alone.
    gc->fixtureClear();
    double t0 = tu::rt().time();
    EXPECT_FALSE(gc->coinStart);
    ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::Delay; }, 13));
    double delayAt = tu::rt().time() - t0;
    // The bar takes 12 s and the two fixed waits 0.2 s, which leaves about 0.1 s for the motion
    // check. The tolerance of 0.04 s is a little over two frames at 60 frames per second.
    EXPECT_NEAR(delayAt, 12.3, 0.04) << "bar 12 s, then the motion check, 0.1 s and 0.1 s";
    EXPECT_NEAR(bar(), 0.f, 1e-6);
    EXPECT_TRUE(gc->coinStart);
    EXPECT_EQ(liveBlocks(), 0);
    // timeUntil gives the time since its own start, so the earlier moment is added to get a time
    // counted from t0: 12.3 + 0.3 = 12.6.
    double lineAt = timeUntil([&] { return liveBlocks() == 6; }, 1) + delayAt;
    EXPECT_NEAR(lineAt, 12.6, 0.04) << "0.3 s in Delay";
    EXPECT_EQ(gc->roundCount, 2) << "the next cycle started with the line";
    double playingAt = timeUntil([] { return GameManager::state == GameState::PLAYING; }, 1) + lineAt;
    EXPECT_NEAR(playingAt, 12.7, 0.04) << "\"setPlaying\" 0.1 s after the line step";
}

TEST_F(BoardRound, BarLengthsShortenWithTheCycleCount) {
    struct Case {
        int roundCount;
        float length;
    };
    // The cases sit on both sides of each step: 20 still gives 12 s and 21 gives 10 s, 39 still
    // gives 10 s and 40 gives 8 s. The number is the count before TimerReset adds one to it.
    const Case cases[] = {{0, 12}, {20, 12}, {21, 10}, {39, 10}, {40, 8}, {100, 8}};
    emptyRound();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "roundCount " << c.roundCount);
        gc->roundCount = c.roundCount;
        gc->TimerReset();
        EXPECT_TRUE(logged(tu::drainLog(), "Reset"));
        EXPECT_EQ(gc->roundCount, c.roundCount + 1);
        // With the extra first step, 2.0167 s of the bar are used: a 12 s bar stands at about
        // 0.832, a 10 s bar at 0.798 and an 8 s bar at 0.748.
        wait(2.0);
        // The cycle's first step ran at once, so 2 s of frames plus that one.
        EXPECT_NEAR(bar(), 1.f - (2.f + 1.f / 60.f) / c.length, 1e-4f);
        EXPECT_EQ(gc->timelineCycles(), 1);
    }
}

TEST_F(BoardRound, PauseFreezesTheBarAndOtherStatesHoldIt) {
    emptyRound();
    wait(3.0);
    float before = bar();
    gc->Pause();
    ASSERT_EQ(GameManager::state, GameState::PAUSING);
    wait(2.0);
    EXPECT_EQ(bar(), before);
    // Game time is switched back on by hand while the state is not PLAYING, so from here it is the
    // state alone that holds the bar, not a stopped clock.
    tu::rt().timeScale = 1;
    GameManager::state = GameState::MyState;  // a power-up holding the round: game time runs, the bar stands
    wait(1.0);
    EXPECT_EQ(bar(), before);
    GameManager::state = GameState::PLAYING;
    // Resuming can lag by up to 0.1 s, so between 1.1 and 1.2 s of this wait reach the bar. The
    // check takes the middle, 1.15 s or about 0.096 of a 12 s bar, and allows 0.06 s to either
    // side.
    wait(1.2);
    // The bar resumes at its next 0.1 s poll.
    EXPECT_NEAR(bar(), before - 1.15f / 12.f, 0.06f / 12.f);
}

TEST_F(BoardRound, TheLineWaitsForTheDragToEnd) {
    emptyRound();
    place(2, 0, 4);
    wait(10.0);
    // This point is the centre of cell (2, 0), where the block was placed, so the press picks that
    // block up.
    press(-0.5f, -3.5f);
    // The 240 frames are 4 s. With the 10 s before them that makes 14 s, well past the 12.6 s at
    // which an undisturbed round gets its line.
    hold(-0.5f, -3.5f, 60 * 4);  // the bar runs out while the block is held
    EXPECT_EQ(bar(), 0.f);
    EXPECT_EQ(liveBlocks(), 1) << "no line while a block is dragged";
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    release();
    double after = timeUntil([&] { return liveBlocks() == 7; }, 3);
    // From an empty bar to the line takes 0.6 s in an undisturbed round, 12.0 to 12.6. The same
    // time must pass after the release, so the waits start over and the line does not jump in as
    // soon as the block is let go.
    EXPECT_GE(after, 0.6 - 1e-6);
    EXPECT_LT(after, 1.0);
}

TEST_F(BoardRound, NextButtonRaisesALineAndRestartsTheBarOnceEnabled) {
    emptyRound();
    ASSERT_FALSE(gc->nextButton->interactable);
    // click() respects the interactable flag, unlike a direct call of next_button_pressed, so this
    // shows that the button itself is blocked.
    gc->nextButton->click();
    EXPECT_EQ(liveBlocks(), 0) << "a disabled button does nothing";
    ASSERT_TRUE(waitUntil([&] { return liveBlocks() == 6; }, 13));  // the first line from the timeline
    EXPECT_FALSE(gc->nextButton->interactable);
    double enabledAfter = timeUntil([&] { return gc->nextButton->interactable; }, 6);
    EXPECT_NEAR(enabledAfter, 5.0 - 0.3, 0.05) << "5 s after the enable routine started, 0.3 s before the line";
    int roundCount = gc->roundCount;
    // About 4.7 s of the 12 s bar are gone by now, so it stands near 0.61. A restarted bar must
    // come back above 0.99, which a bar that merely runs on cannot do.
    float barBefore = bar();
    gc->nextButton->click();
    EXPECT_EQ(liveBlocks(), 12) << "a line at once";
    EXPECT_EQ(gc->roundCount, roundCount + 1);
    EXPECT_GT(bar(), barBefore);
    EXPECT_GT(bar(), 0.99f);
    EXPECT_FALSE(gc->nextButton->interactable);
    // The click must replace the running cycle; a second one beside it would drain the bar twice
    // and raise extra lines.
    EXPECT_EQ(gc->timelineCycles(), 1);
    // The 5 s lock starts again with the click; the extra 0.05 s covers frame rounding.
    wait(5.05);
    EXPECT_TRUE(gc->nextButton->interactable);
}

TEST_F(BoardRound, ALossOffersTheContinueOnceWhenAVideoIsReady) {
    struct Case {
        bool videoReady, secondChanceUsed;
        GameState state;
    };
    // All four combinations are covered: the continue offer needs a ready video and an unused
    // second chance, and each other mix goes straight to LOSE.
    const Case cases[] = {{true, false, GameState::CONTINUE},
                          {false, false, GameState::LOSE},
                          {true, true, GameState::LOSE},
                          {false, true, GameState::LOSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "video " << c.videoReady << " used " << c.secondChanceUsed);
        reload();
        ASSERT_NE(PopupMenu::instance, nullptr);
        emptyRound();
        PopupMenu::instance->secondChanceUsed = c.secondChanceUsed;
        tu::scripted().setRewardedReady(c.videoReady);
        // With a block in the top row of column 0 there is no room to rise, so the next line
        // request becomes a loss.
        fillColumnZero();
        wait(2.2);
        // Events and log lines from the setup are read away here, so that ev[0] and the "Lose"
        // entry below belong to the loss.
        events();
        tu::drainLog();
        gc->next_button_pressed();
        EXPECT_EQ(GameManager::state, c.state);
        EXPECT_TRUE(logged(tu::drainLog(), "Lose"));
        auto ev = events();
        ASSERT_FALSE(ev.empty());
        EXPECT_EQ(ev[0].name, "MATCH_DURATION");
        EXPECT_EQ(ev[0].value.value_or(""), "3") << "the round's whole seconds";
        // The flag is set after each of the four losses, even where no video was ready and no
        // offer appeared, so a loss without an offer uses up the second chance as well.
        EXPECT_TRUE(PopupMenu::instance->secondChanceUsed);
        bool toContinue = c.state == GameState::CONTINUE;
        EXPECT_EQ(popupShown(PopupName::POPUP_CONTINUE), toContinue);
        EXPECT_EQ(popupShown(PopupName::POPUP_LOSE), !toContinue);
        EXPECT_EQ(windowShown(WindowName::WINDOW_MENU), !toContinue);
        // No line rose; the continue popup leaves the board as it was, the lose popup clears it.
        EXPECT_EQ(liveBlocks(), toContinue ? 8 : 0);
        EXPECT_LE(gc->timelineCycles(), 1);
    }
}

TEST_F(BoardRound, EveryPathRunsOneTimelineCycleAtMost) {
    int worst = 0;
    // Samples the cycle count after each frame, so that a second cycle living for a single frame
    // is still caught. Frames spent inside waitUntil are not sampled.
    auto run = [&](double seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            frame();
            worst = std::max(worst, gc->timelineCycles());
        }
    };
    // Starts the next round through the popup as a player would. A failed ASSERT in here leaves
    // the lambda and not the whole test, so the steps after the call still run.
    auto newRoundFromLosePopup = [&] {
        ASSERT_TRUE(popupShown(PopupName::POPUP_LOSE));
        ASSERT_NE(PopupLose::instance, nullptr);
        PopupLose::instance->Play();
        ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::PLAYING; }, 3));
        run(0.2);
        EXPECT_EQ(gc->timelineCycles(), 1);
    };
    startRound();
    run(0.5);
    EXPECT_EQ(gc->timelineCycles(), 1);

    // 1. The timeline's own line step loses straight to the lose popup, which clears the board.
    gc->fixtureClear();
    // No rewarded video has been made ready yet, which is why the losses in paths 1 and 2 skip the
    // continue popup.
    fillColumnZero();
    ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::LOSE; }, 14));
    run(1.0);
    EXPECT_EQ(gc->timelineCycles(), 0) << "no cycle outlives the cleared round";
    newRoundFromLosePopup();

    // 2. The next-line button loses straight to the lose popup.
    gc->fixtureClear();
    fillColumnZero();
    gc->next_button_pressed();
    ASSERT_EQ(GameManager::state, GameState::LOSE);
    run(1.0);
    EXPECT_EQ(gc->timelineCycles(), 0);
    newRoundFromLosePopup();

    // 3. A loss into the continue popup keeps the one waiting cycle; declining goes on to the lose popup.
    tu::scripted().setRewardedReady(true);
    gc->fixtureClear();
    fillColumnZero();
    // Two rounds have already been lost, and a loss marks the second chance as used. Reaching
    // CONTINUE here therefore also shows that starting a round from the lose popup makes the offer
    // available again.
    ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::CONTINUE; }, 14));
    run(0.5);
    EXPECT_EQ(gc->timelineCycles(), 1) << "the cycle after the loss waits for PLAYING";
    ASSERT_TRUE(waitUntil([] { return popupShown(PopupName::POPUP_LOSE); }, 6)) << "the offer runs out";
    run(0.5);
    newRoundFromLosePopup();

    // 4. The time power-up and the next button restart the cycle instead of adding one.
    gc->fixtureClear();
    // Three restarts follow one another with no frame between them. If each added a cycle to the
    // running one, four would be alive after this.
    gc->TimerReset();
    gc->TimerReset();
    gc->next_button_pressed();
    run(1.0);
    EXPECT_EQ(gc->timelineCycles(), 1);
    // Compared with 1 and not with "at most 1", so the test also fails if the sampling never saw a
    // cycle.
    EXPECT_EQ(worst, 1);
}

TEST_F(BoardRound, HomeKeepsTheBestScoreAndClearsTheBoard) {
    struct Case {
        int score, best, saved;
    };
    // A score above, equal to and below the stored best: the saved value is the larger of the two.
    const Case cases[] = {{500, 400, 500}, {400, 400, 400}, {300, 400, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.score << " best " << c.best);
        reload();
        startRound();
        wait(0.5);
        GameManager::dataSave.bestScore = c.best;
        gc->Score(c.score);
        // Home is pressed from a paused round, so the clock is stopped at this point and HomeClick
        // has to start it again.
        gc->Pause();
        int pooledBefore = SimplePool::GetStackCount(gc->prefapsDatabase.blockPrefap.get());
        int live = liveBlocks();
        // Reads away the sounds made so far, the pause sound among them, so that the later check
        // sees just the one from HomeClick.
        sounds();
        gc->HomeClick();
        EXPECT_EQ(GameManager::dataSave.bestScore, c.saved);
        // Looks into the stored text too, because a best score changed in memory alone would be
        // lost at the next start.
        EXPECT_NE(tu::prefs().getString("Data").find("\"bestScore\":" + std::to_string(c.saved)), std::string::npos);
        EXPECT_EQ(sounds(), std::vector<std::string>{"OTHER"});
        EXPECT_EQ(tu::rt().timeScale, 1.f);
        EXPECT_EQ(GameManager::state, GameState::MENU);
        EXPECT_FALSE(popupShown(PopupName::POPUP_PAUSE));
        EXPECT_TRUE(popupShown(PopupName::POPUP_MENU));
        EXPECT_TRUE(windowShown(WindowName::WINDOW_MENU));
        EXPECT_FALSE(windowShown(WindowName::WINDOW_GAME));
        EXPECT_TRUE(gc->listAllBlocks.empty());
        EXPECT_EQ(SimplePool::GetStackCount(gc->prefapsDatabase.blockPrefap.get()), pooledBefore + live)
            << "cleared blocks go back to the pool";
        EXPECT_EQ(gc->timelineCycles(), 0);
        // Longer than the 0.1 s after which a line step returns the state to PLAYING, so a
        // leftover call would show up here.
        wait(0.3);
        EXPECT_EQ(GameManager::state, GameState::MENU);
    }
}

TEST_F(BoardRound, ClearingStopsRoutinesAndPendingPlayButKeepsCountersAndFlags) {
    emptyRound();
    for (int x = 0; x < 6; ++x) place(x, 0, x + 1);
    gc->Score(77);
    gc->adCount14 = 2;
    gc->next_button_pressed();  // "setPlaying" is due in 0.1 s
    GameManager::state = GameState::MyState;
    gc->BombClick();
    gc->booast = true;
    // The placed row has risen by one, so the block from cell (0, 0) now stands at (0, 1).
    gc->DestroyBlockListBomb(at(0, 1), 0, 1);  // a bomb routine under way
    gc->ClearLevel();
    // Set by the test because it calls ClearLevel on its own. If the pending "setPlaying"
    // survived, it would turn this into PLAYING during the next second.
    GameManager::state = GameState::MENU;
    wait(1.0);
    EXPECT_EQ(GameManager::state, GameState::MENU) << "the cleared round's pending return to play does not fire";
    EXPECT_EQ(gc->Score(), 77);
    EXPECT_EQ(gc->adCount14, 2);
    EXPECT_TRUE(gc->bomb);
    EXPECT_TRUE(gc->booast);
    EXPECT_EQ(gc->timelineCycles(), 0);
    EXPECT_EQ(tu::rt().routineCount(gc), 0u);
    // Cells must let go of their blocks as well: a cell still pointing at a pooled copy would
    // count as taken in the next round.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 8; ++y) EXPECT_FALSE(cell(x, y)->block);
    for (tu::Object* o : SimplePool::queuedCopies()) EXPECT_FALSE(o->activeSelf());
}

TEST_F(BoardRound, PauseActsOnlyWhilePlayingAndFocusLossPausesUnlessAnAdShows) {
    emptyRound();
    GameManager::state = GameState::MyState;
    // Empties the sound record, so that the next check sees just what Pause plays.
    sounds();
    gc->Pause();
    EXPECT_EQ(sounds(), std::vector<std::string>{"OTHER"}) << "the sound plays in any state";
    EXPECT_EQ(GameManager::state, GameState::MyState);
    EXPECT_EQ(tu::rt().timeScale, 1.f);

    GameManager::state = GameState::PLAYING;
    ASSERT_NE(AdsManager::instance, nullptr);
    // The same focus loss is sent twice, first with an ad showing and then without, so the flag is
    // what makes the difference.
    AdsManager::instance->showingAd = true;
    tu::rt().applicationFocus(false);
    EXPECT_EQ(GameManager::state, GameState::PLAYING) << "an interstitial on screen takes the focus";
    AdsManager::instance->showingAd = false;
    tu::rt().applicationFocus(true);
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    tu::rt().applicationFocus(false);
    EXPECT_EQ(GameManager::state, GameState::PAUSING);
    EXPECT_EQ(tu::rt().timeScale, 0.f);
    EXPECT_TRUE(popupShown(PopupName::POPUP_PAUSE));
    tu::rt().timeScale = 1;
}

// Focus lost while play is held (the last moments before a line, a clearing routine) is not forgotten: when play
// comes back to PLAYING with the application still unfocused, the round pauses; focus back in time changes nothing.
TEST_F(BoardRound, PlayThatReturnsWhileUnfocusedPauses) {
    // The trace prints these as numbers, from 0 for LineStep to 3 for Scissors.
    enum Hold { LineStep, Bomb, Star, Scissors };
    struct Case {
        Hold hold;
        bool focusBack;  // focus is gained again before play returns
        GameState after;
    };
    const Case cases[] = {
        {LineStep, false, GameState::PAUSING}, {LineStep, true, GameState::PLAYING},
        {Bomb, false, GameState::PAUSING},     {Star, false, GameState::PAUSING},
        {Scissors, false, GameState::PAUSING}, {Scissors, true, GameState::PLAYING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "hold " << c.hold << " focus back " << c.focusBack);
        reload();
        if (c.hold == LineStep) {
            startRound();
            // The limit of 20 s leaves ample room for the 12.3 s that the first bar and its waits
            // take to reach Delay.
            ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::Delay; }, 20.0));
        } else {
            emptyRound();
            for (int x = 0; x < 4; ++x) place(x, 0, x + 1);
            ASSERT_TRUE(gc->fixturePair(0, 0));
            if (c.hold == Bomb) {
                GameManager::dataSave.bombCount = 1;
                gc->BombCountDecrease();
            } else if (c.hold == Star) {
                gc->filled = 5;
                gc->StarClick();
            } else {
                GameManager::dataSave.ScessorsCount = 1;
                gc->ScessorsCountDecrease();
            }
            ASSERT_EQ(GameManager::state, GameState::MyState);
            // Bomb and Star get a tap on the block at (2, 0); Scissors is left to finish without
            // one.
            if (c.hold != Scissors) {
                press(centre(2, 0).x, centre(2, 0).y);
                release();
            }
        }
        // Either Delay or MyState, depending on the case; the wait below ends at the first change
        // away from it.
        GameState held = GameManager::state;
        ASSERT_NE(held, GameState::PLAYING);
        tu::rt().applicationFocus(false);
        EXPECT_EQ(GameManager::state, held) << "a held round is not paused at once";
        if (c.focusBack) tu::rt().applicationFocus(true);
        ASSERT_TRUE(waitUntil([&] { return GameManager::state != held; }, 5.0));
        // Checked right after that change, so the pause has to come together with the return to
        // play; a round that ran on for a while first would be seen as PLAYING.
        EXPECT_EQ(GameManager::state, c.after);
        EXPECT_EQ(popupShown(PopupName::POPUP_PAUSE), c.after == GameState::PAUSING);
        EXPECT_EQ(tu::rt().timeScale, c.after == GameState::PAUSING ? 0.f : 1.f);
        // The clock and the focus belong to the runtime, so both are put back before the next case
        // begins.
        tu::rt().timeScale = 1;
        tu::rt().applicationFocus(true);
    }
}

// The same seed and the same input give the same board, counters and positions.
TEST_F(BoardRound, SameSeedAndInputGiveTheSameStateHash) {
    // Plays one fixed script and returns a hash of the result. The reload comes first so that
    // nothing from an earlier run carries over, and the seed is set before the round makes its
    // draws.
    auto play = [&](uint64_t seed) {
        reload();
        tu::Random::seed(seed);
        startRound();
        wait(1.5);
        // Drags from cell (0, 1) to the place of cell (3, 5); the second drag goes from (4, 0) to
        // (1, 3).
        press(-2.5f, -2.5f);
        drag(0.5f, 1.5f, 0.4);
        release();
        wait(1.0);
        gc->next_button_pressed();
        wait(2.0);
        press(1.5f, -3.5f);
        drag(-1.5f, -0.5f, 0.3);
        release();
        // Together with the waits since the button press this is more than 15 s, so the restarted
        // 12 s bar runs out and the timeline's own line step is part of the hash too.
        wait(13.5);
        std::ostringstream s;
        s << gc->Score() << '|' << gc->levelMax << '|' << gc->roundCount << '|' << gc->coin << '|'
          << int(GameManager::state) << '|' << gc->filled << '|';
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < 8; ++y) s << id(x, y) << ',';
        // Written in list order, so two runs that end with the same board but a different block
        // order give different hashes.
        for (auto& h : gc->listAllBlocks)
            if (Block* b = h.get()) {
                tu::Vec3 p = b->gameObject()->position();
                s << b->ID() << '@' << near(p.x) << ':' << near(p.y) << (b->isCoined ? "c" : "") << ';';
            }
        return std::hash<std::string>{}(s.str());
    };
    size_t first = play(7);
    EXPECT_EQ(play(7), first);
    EXPECT_NE(play(8), first) << "the hash follows the board";
}

}  // namespace
