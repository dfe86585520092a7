// Pause, lose and continue popups in a running main scene: the ways out of a pause, the lose popup's opening
// steps, its one-time rate-us panel, doubled coins, tap guards and score submission, and the continue offer's
// timeout, reward path to the free bomb and the timeline going on after it.
#include <gtest/gtest.h>

#include "board/gameplay_control.h"
#include "scene_fixture.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "services/cloud_services_script.h"
#include "shell/fade_screen.h"
#include "shell/match_time.h"

namespace {

using testing_scene::MainScene;

// Fixture that brings the main scene into a playing round and empties the recorded logs, so each
// test checks only what it causes itself. Tests then end or pause the round through gc and call
// the popups' handlers directly, as a tap on their controls would.
class PopupRound : public MainScene {
protected:
    // Points into the loaded scene, so it goes stale when the scene is loaded again; SetUp takes
    // it afresh, and a test that reloads the scene by hand must do the same.
    GameplayControl* gc = nullptr;
    void SetUp() override {
        GameSceneTest::SetUp();
        gc = GameplayControl::instance;
        ASSERT_NE(gc, nullptr) << "the board's part of the main scene";
        ASSERT_NE(PopupMenu::instance, nullptr);
        wait(1.0);  // the start-up curtain is up and the merge pass runs
        startRound();
    }
    void startRound() {
        PopupMenu::instance->StartPlay();
        wait(0.5);  // the two opening lines have risen
        ASSERT_EQ(GameManager::state, GameState::PLAYING);
        // Reading these logs empties them. Without these four reads, the sounds, events and ad
        // calls of the start-up would be counted in the first checks of a test.
        tu::drainLog();
        sounds();
        events();
        tu::scripted().adsCalls();
    }
    // The round flow's own loss (the line step finds the top row taken calls it in PLAYING).
    void lose() {
        GameManager::state = GameState::PLAYING;
        gc->Lose();
        // The popup opened by the loss takes its instance during its first frame, so callers can
        // use PopupLose::instance or PopupContinue::instance only after this frame has run.
        frame();
    }
    size_t blocks() const { return gc->listAllBlocks.size(); }
};

// ---------------------------------------------------------------- pause

TEST_F(PopupRound, PauseShowsTheScoreAndContinueResumesTheRound) {
    gc->Score(120);
    gc->Pause();
    ASSERT_EQ(GameManager::state, GameState::PAUSING);
    ASSERT_TRUE(popupShown(PopupName::POPUP_PAUSE));
    EXPECT_EQ(PopupPause::instance->tScore->text, "120");
    EXPECT_EQ(tu::rt().timeScale, 0.f);
    // Drops the sounds made up to the pause, so the later check sees just the one that Continue
    // plays.
    sounds();
    // Sampled once the pause holds. Two seconds later the fill must be equal, and 1.1 s after
    // Continue it must be lower, as the bar falls while time runs. Where there is no bar, the 0 is
    // a filler and both comparisons are skipped.
    float bar = gc->iTimelineProgress ? gc->iTimelineProgress->fill : 0;
    wait(2);
    if (gc->iTimelineProgress) {
        EXPECT_EQ(gc->iTimelineProgress->fill, bar) << "the paused timeline stands";
    }

    PopupPause::instance->Continue();
    EXPECT_FALSE(popupShown(PopupName::POPUP_PAUSE));
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    EXPECT_EQ(tu::rt().timeScale, 1.f);
    EXPECT_EQ(sounds(), std::vector<std::string>{"OTHER"});
    EXPECT_TRUE(logged(tu::drainLog(), "Continue"));
    wait(1.1);
    if (gc->iTimelineProgress) {
        EXPECT_LT(gc->iTimelineProgress->fill, bar) << "the timeline goes on";
    }
}

TEST_F(PopupRound, ReplayStartsANewRoundAtOnceWithItsOwnMatchCount) {
    // Lets the first round's match count grow, so that the last check can tell the rounds apart: a
    // count carried over would be past 5 by then (3.2 + 2.1 s), while a restarted one reads 2.
    wait(3.2);
    // Leaves exactly one known block on the board. Two new lines of six make 12, so a replay that
    // kept the old block would show 13.
    gc->fixtureClear();
    gc->fixtureBlock(0, 5, 4, false);
    gc->Pause();
    PopupPause::instance->Replay();
    EXPECT_FALSE(popupShown(PopupName::POPUP_PAUSE));
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    EXPECT_EQ(tu::rt().timeScale, 1.f);
    EXPECT_EQ(blocks(), 12u) << "the old board was cleared and two new lines placed";
    auto calls = tu::scripted().adsCalls();
    // Either call will do, as which one is made depends on whether an ad is loaded, but the two
    // together must come to one.
    EXPECT_EQ(count(calls, "LoadInterstitial") + count(calls, "ShowInterstitial"), 1)
        << "an interstitial is asked for (loaded when none is ready)";
    wait(2.1);
    EXPECT_EQ(MatchTime::StopTime(), 2);
}

TEST_F(PopupRound, GotoMenuSwitchesBehindTheCurtainAndIgnoresASecondTap) {
    gc->Pause();
    sounds();
    PopupPause& pause = *PopupPause::instance;
    pause.GotoMenu();
    EXPECT_EQ(tu::rt().timeScale, 1.f);
    // The second tap lands while the curtain is still closing. The single event here and the
    // single OTHER sound further down show that it was dropped whole.
    pause.GotoMenu();
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "PLAYER_LEAVES_MATCH");
    EXPECT_EQ(GameManager::state, GameState::PAUSING) << "nothing switches before the cover is up";
    // The switch happens when the curtain is fully closed; the extra sixtieth of a second gives it
    // one more frame to run.
    wait(FadeScreen::curtainTime() + 1.0 / 60);
    EXPECT_EQ(GameManager::state, GameState::MENU);
    EXPECT_EQ(blocks(), 0u);
    EXPECT_FALSE(popupShown(PopupName::POPUP_PAUSE));
    EXPECT_TRUE(popupShown(PopupName::POPUP_MENU));
    EXPECT_TRUE(windowShown(WindowName::WINDOW_MENU));
    EXPECT_FALSE(windowShown(WindowName::WINDOW_GAME));
    EXPECT_EQ(count(sounds(), "OTHER"), 1);
    // The curtain needs the same time again to open, plus a small margin, before its alpha is back
    // to exactly 0.
    wait(FadeScreen::curtainTime() + 0.05);
    EXPECT_EQ(FadeScreen::instance->alpha(), 0.f);
}

// ---------------------------------------------------------------- lose

TEST_F(PopupRound, TheLosePopupSettlesTheRecordInItsOpeningSteps) {
    // The first seven fields set up the loss and the last two are the record expected after it.
    // With score 120 against a saved 100 and tier 7 against 5, both rise to 120 and 7; with 50
    // against 100 and tier 5 against 5, both stay.
    struct Case {
        int32_t score, savedBest, roundLevelMax, savedLevelMax, coins;
        bool rewardedReady, registered;
        int32_t best, levelMax;
    } cases[] = {
        {120, 100, 7, 5, 3, false, false, 120, 7},
        {100, 100, 4, 5, 0, true, true, 100, 5},  // an equal score changes nothing; a lower tier neither
        {50, 100, 5, 5, 9, true, false, 100, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        GameManager::dataSave.bestScore = c.savedBest;
        GameManager::dataSave.levelMax = c.savedLevelMax;
        // Puts the old record into the store as well as into memory, so the stored values read
        // back below start from a known point in each case.
        GameManager::SaveData();
        tu::scripted().setRewardedReady(c.rewardedReady);
        if (CloudServicesScript::instance) CloudServicesScript::instance->isPlayServicesRegistered = c.registered;
        // Has to be set again for each case, because a new round brings its own second chance;
        // with a video ready and this flag clear, the loss would open the continue offer instead.
        PopupMenu::instance->secondChanceUsed = true;  // straight to the lose popup
        gc->Score(c.score);
        gc->levelMax = c.roundLevelMax;
        gc->currentCoin = c.coins;
        // Discards scores submitted by earlier cases, so the list read after the loss holds this
        // round's submission alone.
        tu::scripted().submittedScores();
        lose();
        ASSERT_TRUE(popupShown(PopupName::POPUP_LOSE));
        PopupLose& lp = *PopupLose::instance;
        EXPECT_EQ(blocks(), 0u);
        EXPECT_EQ(count(sounds(), "DEATH"), 1);
        EXPECT_EQ(lp.tScore->text, std::to_string(c.score));
        EXPECT_EQ(lp.tBest->text, std::to_string(c.best));
        EXPECT_EQ(lp.tCoin->text, std::to_string(c.coins));
        EXPECT_EQ(active(lp.coin2XButton), c.rewardedReady);
        EXPECT_FALSE(popupShown(PopupName::POPUP_MENU));
        // Reads the saved text back instead of looking at GameManager::dataSave, which proves that
        // the record was written out and not just changed in memory.
        auto stored = DataSaveModule::fromJson(tu::prefs().getString("Data"));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->bestScore, c.best) << "saved at once";
        EXPECT_EQ(stored->levelMax, c.levelMax);
        if (CloudServicesScript::instance) {
            EXPECT_EQ(tu::scripted().submittedScores(),
                      c.registered ? std::vector<int64_t>{c.score} : std::vector<int64_t>{});
        }
        // Back to a round for the next case.
        lp.Play();
        // One curtain time to close, one to open, and half a second for the new round's opening
        // lines; the next case needs a round in play.
        wait(2 * FadeScreen::curtainTime() + 0.5);
        ASSERT_EQ(GameManager::state, GameState::PLAYING);
    }
}

TEST_F(PopupRound, TheRateUsPanelComesOncePerInstallation) {
    PopupMenu::instance->secondChanceUsed = true;
    lose();
    PopupLose& lp = *PopupLose::instance;
    // The mark is already stored when the popup has opened, before the panel itself comes on show.
    EXPECT_EQ(tu::prefs().getInt("first"), 1);
    // The checks at 0.9 s and 1.05 s close in on the panel's delay of about one second: not yet
    // shown at the first, shown at the second.
    wait(0.9);
    EXPECT_FALSE(active(lp.RateUsPanel));
    wait(0.15);
    EXPECT_TRUE(active(lp.RateUsPanel));
    EXPECT_TRUE(active(lp.joinLeaderboardButton)) << "not signed in: the join control comes along";
    GameManager::HidePopup(PopupName::POPUP_LOSE);
    EXPECT_FALSE(active(lp.joinLeaderboardButton));

    // The next start of the game: same store, fresh scene.
    tu::rt().loadSceneNow(scenes::kMainSceneIndex);
    frame();
    // The load replaced the scene, so the pointer taken in SetUp must be renewed before lose()
    // uses it.
    gc = GameplayControl::instance;
    wait(1.0);
    startRound();
    PopupMenu::instance->secondChanceUsed = true;
    lose();
    // Well beyond the delay of about a second after which the panel came up the first time, so its
    // absence now is not a matter of waiting too briefly.
    wait(2.0);
    EXPECT_FALSE(active(PopupLose::instance->RateUsPanel));
    EXPECT_FALSE(active(PopupLose::instance->joinLeaderboardButton));
}

TEST_F(PopupRound, ARewardedVideoDoublesTheRoundsCoins) {
    GameManager::dataSave.totalCoins = 20;  // the round's 7 coins are already in here
    GameManager::SaveData();
    gc->currentCoin = 7;
    tu::scripted().setRewardedReady(true);
    PopupMenu::instance->secondChanceUsed = true;
    lose();
    PopupLose& lp = *PopupLose::instance;
    ASSERT_TRUE(active(lp.coin2XButton));
    // The reward adds the round's 7 coins a second time: the popup shows 7 + 7 = 14 and the total
    // goes from 20 to 27. The round's own count stays at 7, so the doubling is not written back
    // into it.
    lp.CoinReward();
    frames(2);  // the video pays out at the next service tick
    EXPECT_FALSE(active(lp.coin2XButton));
    EXPECT_EQ(lp.tCoin->text, "14");
    EXPECT_EQ(GameManager::dataSave.totalCoins, 27);
    EXPECT_EQ(DataSaveModule::fromJson(tu::prefs().getString("Data"))->totalCoins, 27);
    EXPECT_EQ(gc->currentCoin, 7);
    EXPECT_FALSE(popupShown(PopupName::POPUP_MENU));
}

TEST_F(PopupRound, ASecondTapOnPlayOrHomeDuringTheCurtainDoesNothing) {
    PopupMenu::instance->secondChanceUsed = true;
    lose();
    PopupLose& lp = *PopupLose::instance;
    lp.Home();
    lp.Home();
    // Play is refused too, not just a repeated Home: the first accepted tap clears canTap for
    // both. The single log line and the unchanged LOSE state below confirm it.
    lp.Play();
    EXPECT_FALSE(lp.canTap);
    wait(FadeScreen::curtainTime() + 1.0 / 60);
    EXPECT_EQ(count(tu::drainLog(), "Go to menu"), 1);
    EXPECT_TRUE(popupShown(PopupName::POPUP_MENU));
    EXPECT_FALSE(popupShown(PopupName::POPUP_LOSE));
    EXPECT_EQ(GameManager::state, GameState::LOSE) << "home leaves the state as it is";
    EXPECT_FALSE(windowShown(WindowName::WINDOW_GAME));

    GameManager::HidePopup(PopupName::POPUP_MENU);
    // Showing the popup again makes it accept taps once more, though canTap was cleared by Home;
    // otherwise the first Play below would start nothing.
    GameManager::ShowPopup(PopupName::POPUP_LOSE);
    lp.Play();
    lp.Play();
    wait(FadeScreen::curtainTime() + 0.5);
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
    EXPECT_GT(blocks(), 6u);
    EXPECT_LE(blocks(), 12u) << "one new round (two lines, some merged since), not two";
    // A second accepted Play would start another timeline beside the first, which the block count
    // alone might not reveal once blocks have merged.
    EXPECT_EQ(gc->timelineCycles(), 1);
    EXPECT_TRUE(windowShown(WindowName::WINDOW_GAME));
}

// The double-coins control is one of the lose popup's choices: refused while Play or Home is under way, and a
// reward that pays out once the popup has gone keeps the screen it went to.
TEST_F(PopupRound, DoubleCoinsIsRefusedDuringTheCurtainAndALateRewardKeepsTheMenu) {
    tu::scripted().setRewardedReady(true);
    PopupMenu::instance->secondChanceUsed = true;
    gc->currentCoin = 4;
    lose();
    PopupLose& lp = *PopupLose::instance;
    lp.Home();
    lp.CoinReward();
    frames(2);
    EXPECT_EQ(lp.tCoin->text, "4") << "no video was shown";
    wait(FadeScreen::curtainTime() + 0.5);
    ASSERT_TRUE(popupShown(PopupName::POPUP_MENU));
    // Taken after the curtain, so the difference measured below comes from the late reward alone:
    // the round's 4 coins.
    int32_t coins = GameManager::dataSave.totalCoins;
    lp.AfterRewardAd();  // a reward reported after the popup went to the menu
    EXPECT_EQ(GameManager::dataSave.totalCoins, coins + 4) << "the watched video still pays";
    EXPECT_TRUE(popupShown(PopupName::POPUP_MENU)) << "the menu is not hidden under the player";
}

// A lost round goes to the board once: on opening when registered, else by SUBMIT, at once when registered or when
// the sign-in it starts succeeds. Presses after that, and later sign-in changes, list nothing more.
TEST_F(PopupRound, TheRoundIsSubmittedOnceWhateverIsPressed) {
    enum Answer { Registered, SignsIn, Refused, Silent };
    struct Case {
        Answer answer;
        size_t listedAfterPress;  // submissions once the first press's sign-in (if any) is answered
        size_t listedAtTheEnd;    // after a second press whose sign-in succeeds
    };
    // Refused, traced: opening lists 0, the first press starts a sign-in that fails and lists 0,
    // and the second press signs in and lists 1. Registered lists its 1 on opening, and both
    // presses add nothing.
    const Case cases[] = {{Registered, 1, 1}, {SignsIn, 1, 1}, {Refused, 0, 1}, {Silent, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer);
        // The framework runs these once per test, so each further case tears down and sets up by
        // hand to get a fresh scene, round and gc.
        TearDown();
        SetUp();
        ASSERT_NE(CloudServicesScript::instance, nullptr);
        auto& games = tu::scripted().games;
        // Counted before the popup opens. Each sign-in attempt may add a handler, and the count
        // must be back at this value after the last one succeeds.
        size_t baseline = games.subscriberCount();
        CloudServicesScript::instance->isPlayServicesRegistered = c.answer == Registered;
        tu::scripted().setSignInAnswer(c.answer == SignsIn   ? tu::SignInAnswer::True
                                       : c.answer == Refused ? tu::SignInAnswer::False
                                                             : tu::SignInAnswer::None);
        PopupMenu::instance->secondChanceUsed = true;
        gc->Score(80);
        tu::scripted().submittedScores();
        lose();
        PopupLose& lp = *PopupLose::instance;
        size_t listed = tu::scripted().submittedScores().size();
        EXPECT_EQ(listed, c.answer == Registered ? 1u : 0u) << "opening submits only when registered";

        // Clears the calls made up to now, so the one Initialise expected below belongs to the
        // button press.
        tu::scripted().gameServicesCalls();
        lp.SaveScoreButton();
        frames(2);
        listed += tu::scripted().submittedScores().size();
        EXPECT_EQ(listed, c.listedAfterPress);
        if (c.answer != Registered) {
            EXPECT_EQ(count(tu::scripted().gameServicesCalls(), "Initialise"), 1);
        }

        // Pressed again, and this time the sign-in succeeds: the round is listed once, no handler is left behind.
        tu::scripted().setSignInAnswer(tu::SignInAnswer::True);
        lp.SaveScoreButton();
        frames(2);
        listed += tu::scripted().submittedScores().size();
        EXPECT_EQ(listed, c.listedAtTheEnd);
        EXPECT_EQ(games.subscriberCount(), baseline);
        // A handler still attached would answer this change by submitting the round a second time.
        games.raiseSignedInChanged(true);
        frames(2);
        EXPECT_TRUE(tu::scripted().submittedScores().empty()) << "nothing more is listed";
    }
}

// ---------------------------------------------------------------- continue

class PopupContinueOffer : public PopupRound {
protected:
    void SetUp() override {
        PopupRound::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only; without this check
        // the code below would go on with a gc that may be null.
        if (HasFatalFailure()) return;
        // A ready video is what turns the loss into a continue offer; without one the round goes
        // straight to the lose popup.
        tu::scripted().setRewardedReady(true);
        gc->levelMax = 6;
        lose();
        ASSERT_EQ(GameManager::state, GameState::CONTINUE);
        ASSERT_TRUE(popupShown(PopupName::POPUP_CONTINUE));
        ASSERT_NE(PopupContinue::instance, nullptr);
        events();
        tu::drainLog();
    }
    // Looks the instance up on each call, so it stays right when a test runs SetUp again and gets
    // a new scene.
    PopupContinue& offer() { return *PopupContinue::instance; }
    float bar() { return offer().iTimeProgress->fill; }
};

TEST_F(PopupContinueOffer, TheOfferRunsOutIntoTheLosePopupAfterFiveSeconds) {
    EXPECT_EQ(offer().iBlock->sprite, gc->blockSpritesDatabase.picture(6)) << "the round's highest block";
    EXPECT_LT(bar(), 1.f);
    EXPECT_GT(bar(), 0.98f);
    // An even fall over 5 s explains the bounds: after the one frame in lose() the bar stands near
    // 0.997, after 4.85 s more near 0.03, and the next 0.2 s carry it past the end.
    wait(4.85);
    EXPECT_TRUE(popupShown(PopupName::POPUP_CONTINUE));
    EXPECT_LT(bar(), 0.05f);
    wait(0.2);
    EXPECT_FALSE(popupShown(PopupName::POPUP_CONTINUE));
    EXPECT_TRUE(popupShown(PopupName::POPUP_LOSE));
    EXPECT_TRUE(windowShown(WindowName::WINDOW_MENU));
    EXPECT_EQ(GameManager::state, GameState::CONTINUE) << "the state is left as it is";
    EXPECT_TRUE(logged(tu::drainLog(), "Open Lose Popup"));
}

TEST_F(PopupContinueOffer, TheRewardArmsAFreeBombAndThePlayGoesOnAfterIt) {
    int32_t bombs = GameManager::dataSave.bombCount, coins = GameManager::dataSave.totalCoins;
    wait(1.0);
    offer().RewardedAdBomb();
    // Read straight after the tap, since choosing the video stops the countdown before the reward
    // arrives; the later comparison is exact because the bar must not move again.
    float stopped = bar();
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "REWARDED_VIDEO_PLAYED");
    frames(2);  // the video pays out: PlayOn
    ASSERT_EQ(offer().bombAnim->lastTrigger, "reward");
    // Together with the 0.15 s further down this brackets the 0.8 s reward delay: the popup is
    // still open at about 0.7 s and gone at about 0.85 s.
    wait(0.7);
    EXPECT_TRUE(popupShown(PopupName::POPUP_CONTINUE)) << "the reward animation plays for 0.8 s";
    EXPECT_EQ(bar(), stopped) << "the bar stopped for good";
    wait(0.15);
    EXPECT_FALSE(popupShown(PopupName::POPUP_CONTINUE));
    EXPECT_EQ(GameManager::state, GameState::MyState);
    EXPECT_TRUE(gc->bomb);
    EXPECT_EQ(GameManager::dataSave.bombCount, bombs) << "the free bomb takes nothing from the stock";
    EXPECT_EQ(GameManager::dataSave.totalCoins, coins);
    // Longer than the whole 5 s offer, so a countdown still running would have opened the lose
    // popup by now.
    wait(6);
    EXPECT_FALSE(popupShown(PopupName::POPUP_LOSE)) << "the expired offer time closes nothing after a reward";

    // The player's next press on a block fires the bomb; play and the waiting timeline go on.
    ASSERT_FALSE(gc->listAllBlocks.empty());
    Block* target = gc->listAllBlocks.front().get();
    ASSERT_NE(target, nullptr);
    // The position is copied before the press, as the bomb may destroy the block that target
    // points to.
    tu::Vec3 p = target->gameObject()->position();
    press(p.x, p.y);
    release();
    ASSERT_TRUE(waitUntil([] { return GameManager::state == GameState::PLAYING; }, 3.0));
    EXPECT_FALSE(gc->bomb);
    ASSERT_TRUE(gc->iTimelineProgress);
    float before = gc->iTimelineProgress->fill;
    wait(1.0);
    EXPECT_NE(gc->iTimelineProgress->fill, before) << "the timeline cycle resumed";
    // Still one cycle: the waiting timeline was resumed, not joined by a second one.
    EXPECT_EQ(gc->timelineCycles(), 1);
}

// One choice per offer, whatever order the player's taps and the video's answers come in.
TEST_F(PopupContinueOffer, TheOfferActsOnOneChoice) {
    enum Step { Watch, Decline, Reward, Wait };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool continued;  // the free bomb armed and the lose popup never shown
    };
    // The first decisive answer wins, and starting the video is not yet one. Declining before the
    // reward loses the round even though the reward follows; a reward before the decline keeps it.
    // In the last case six waits of 1 s outlast the 5 s offer, so the reward comes too late.
    const Case cases[] = {
        {"declined while the video plays", {Watch, Decline, Reward, Wait}, false},
        {"declined during the reward delay", {Watch, Reward, Decline, Wait}, true},
        {"two rewards, one continue", {Watch, Reward, Reward, Wait, Reward, Wait}, true},
        {"a reward nobody asked for after the offer ran out",
         {Wait, Wait, Wait, Wait, Wait, Wait, Reward, Wait},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh scene and loss per case
        // An ASSERT that fails inside SetUp does not leave this loop by itself, so the failure has
        // to be picked up here.
        ASSERT_FALSE(HasFatalFailure());
        bool loseShown = false;
        for (Step s : c.steps) {
            if (s == Watch) offer().RewardedAdBomb();
            if (s == Decline) offer().NoThank();
            // Calls the payout handler directly, so its place among the taps is fixed instead of
            // depending on when the scripted video answers.
            if (s == Reward) offer().PlayOn();
            if (s == Wait) wait(1.0);
            // Gathered after each step, so a lose popup that opened and closed again midway would
            // still count.
            loseShown = loseShown || popupShown(PopupName::POPUP_LOSE);
        }
        EXPECT_EQ(gc->bomb, c.continued);
        EXPECT_EQ(GameManager::state, c.continued ? GameState::MyState : GameState::CONTINUE);
        EXPECT_EQ(loseShown, !c.continued);
        EXPECT_FALSE(popupShown(PopupName::POPUP_CONTINUE));
    }
}

TEST_F(PopupContinueOffer, AVideoClosedWithoutRewardLeavesTheOfferOpenWithTheBarStopped) {
    tu::scripted().setRewardedOutcome(tu::RewardedOutcome::Skip);
    offer().RewardedAdBomb();
    float stopped = bar();
    // Outlasts the 5 s offer. As the countdown stopped when the video was chosen, only the
    // player's own answer can close the popup now, which NoThank then gives.
    wait(7);
    EXPECT_TRUE(popupShown(PopupName::POPUP_CONTINUE));
    EXPECT_EQ(bar(), stopped);
    offer().NoThank();
    EXPECT_TRUE(popupShown(PopupName::POPUP_LOSE));
    EXPECT_FALSE(popupShown(PopupName::POPUP_CONTINUE));
}

TEST_F(PopupContinueOffer, AVideoThatFailsToShowClosesIntoTheLosePopup) {
    // Unlike a skipped video, one that cannot be shown leaves no offer to return to: the popup
    // closes into the lose popup without another tap.
    tu::scripted().setRewardedOutcome(tu::RewardedOutcome::Fail);
    offer().RewardedAdBomb();
    frames(2);
    EXPECT_FALSE(popupShown(PopupName::POPUP_CONTINUE));
    EXPECT_TRUE(popupShown(PopupName::POPUP_LOSE));
}

TEST_F(PopupContinueOffer, ALaterRoundsOfferStartsWithAFullBar) {
    offer().NoThank();
    frame();  // the lose popup takes its instance at its first frame
    ASSERT_NE(PopupLose::instance, nullptr);
    PopupLose::instance->Play();
    wait(2 * FadeScreen::curtainTime() + 0.5);
    ASSERT_EQ(GameManager::state, GameState::PLAYING);
    // The video set ready in SetUp still is, and the new round has its second chance unused, so
    // this loss leads to an offer again.
    lose();
    ASSERT_TRUE(popupShown(PopupName::POPUP_CONTINUE)) << "a new round has its own second chance";
    // The same bound as for a first offer one frame after its opening: the countdown starts over
    // and does not go on from the declined offer.
    EXPECT_GT(bar(), 0.98f);
}

}  // namespace
