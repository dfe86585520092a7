// The advertising controller in the main scene: reward routing, failed videos, interstitials and pause, the
// no-ads flag, the banner's delay and retry, one controller per run, and the exact text of every handler.
#include <gtest/gtest.h>

#include <functional>

#include "board/gameplay_control.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_pause.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "services_fixture.h"

namespace {

using services_test::ServicesScene;

// Each test runs against a loaded main scene in which the ad service is scripted: the test sets
// what the service will answer, calls the controller or a popup, then steps frames so the
// service's events come back. Results are read from four places: the log, the list of calls made
// to the service, the popups, and the saved coins. Reading the log or the call list also empties
// it, so a test drains both just before the step it wants to measure. The controller, the gameplay
// object and the popups are reached through static instance pointers, which are looked up again on
// each use because scene reloads and restarts replace some of them.
class AdsScene : public ServicesScene {
protected:
    // Start-up itself writes log lines and calls the ad service, so both records are emptied here
    // and a test sees only what it caused. The null check comes first because ads() dereferences
    // the instance without testing it.
    void SetUp() override {
        ServicesScene::SetUp();
        ASSERT_NE(AdsManager::instance, nullptr);
        tu::drainLog();
        tu::scripted().adsCalls();
    }
    static AdsManager& ads() { return *AdsManager::instance; }
    static tu::ScriptedServices& sc() { return tu::scripted(); }
    // May be null when no gameplay object exists, so callers either assert it first or guard the
    // access as toastText does.
    static GameplayControl* gc() { return GameplayControl::instance; }
    /// Both reward popups have run their first frame, so both instances are set and both could be paid.
    static void openBothRewardPopups() {
        GameManager::state = GameState::CONTINUE;
        GameManager::ShowPopup(PopupName::POPUP_CONTINUE);
        GameManager::ShowPopup(PopupName::POPUP_LOSE);
        frame();
    }
    // Gives the toast's text only while its parent object is active in the hierarchy, and an empty
    // string otherwise. Text left over on a hidden toast therefore does not count as shown, and a
    // missing gameplay object or label gives an empty string instead of a crash.
    static std::string toastText() {
        tu::Text* t = gc() ? gc()->ToastText.get() : nullptr;
        bool shown = t && t->gameObject()->parent() && t->gameObject()->parent()->activeInHierarchy();
        return shown ? t->text : std::string();
    }
};

// Checks that isForBomb alone decides who is paid. The amount reported by the service reaches the
// log line but must change nothing else, so 0, 1000 and -5 have to behave exactly like 1.
TEST_F(AdsScene, APayoutGoesToWhoAskedWhateverTheAmount) {
    struct Case {
        bool isForBomb;
        int32_t amount;
    };
    const Case cases[] = {{true, 1},  {true, 0},  {true, 1000},  {true, -5},
                          {false, 1}, {false, 0}, {false, 1000}, {false, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "isForBomb " << c.isForBomb << " amount " << c.amount);
        // Each case gets its own scene through a direct SetUp and TearDown pair. The framework
        // also calls both around the test body, so the first case sets up over a scene that is
        // already loaded, and the final TearDown follows one that has already run. Both must
        // tolerate being repeated.
        SetUp();
        openBothRewardPopups();
        ASSERT_NE(PopupContinue::instance, nullptr);
        ASSERT_NE(PopupLose::instance, nullptr);
        ASSERT_NE(gc(), nullptr);
        // A round worth 7 coins makes the two kinds of payout easy to tell apart: the coin reward
        // adds 7 to the saved total whatever the amount is, while the bomb reward leaves the total
        // as it was.
        gc()->currentCoin = 7;
        const int32_t coinsBefore = GameManager::dataSave.totalCoins;
        sc().setRewardedReady(true);
        sc().ads.placement.rewardAmount = c.amount;
        tu::drainLog();

        // The flag must be set before the request, because the reward event itself does not say
        // which popup asked. Both popups are alive at this point, so a wrong route would show up
        // as a payment to the other one.
        ads().isForBomb = c.isForBomb;
        ads().ShowRewardedVideo();
        frame();
        auto log = tu::drainLog();
        EXPECT_TRUE(contains(log, "[AdsManager] I got RewardedVideoAdRewardedEvent, amount = " +
                                      std::to_string(c.amount) + " name = Virtual Item"));
        // Exactly one of the two payout lines may appear, and only once. A second handler on the
        // reward event would raise the count to 2.
        EXPECT_EQ(count(log, "Bomb"), c.isForBomb ? 1 : 0);
        EXPECT_EQ(count(log, "Coins"), c.isForBomb ? 0 : 1);
        wait(1.0);  // past the continue popup's 0.8 s reward delay
        // The lookup is guarded so that a missing popup counts as "not triggered" and fails only
        // the bomb cases, without crashing the coin ones.
        tu::Animator* anim = PopupContinue::instance ? PopupContinue::instance->bombAnim.get() : nullptr;
        EXPECT_EQ(anim && anim->lastTrigger == "reward", c.isForBomb) << "PlayOn fired";
        EXPECT_EQ(gc()->bomb, c.isForBomb) << "free bomb armed";
        EXPECT_EQ(GameManager::dataSave.totalCoins, c.isForBomb ? coinsBefore : coinsBefore + 7)
            << "AfterRewardAd adds the round's coins once more";
        TearDown();
    }
}

// Per-instance reward events are a separate event whose handler only logs. Both popups are open,
// the round has 7 coins and the flag is tried both ways, so any payout wired to this event would
// be visible in the coins, the bomb or the log.
TEST_F(AdsScene, APerInstancePayoutPaysNothing) {
    openBothRewardPopups();
    gc()->currentCoin = 7;
    const int32_t coinsBefore = GameManager::dataSave.totalCoins;
    ads().isForBomb = false;
    tu::adsService().events().rewardedVideoAdRewardedDemandOnly.fire("inst-1");
    ads().isForBomb = true;
    tu::adsService().events().rewardedVideoAdRewardedDemandOnly.fire("inst-2");
    // Long enough for a bomb payout to finish its 0.8 s delay, so that an unarmed bomb afterwards
    // means no payout was started.
    wait(1.0);
    auto log = tu::drainLog();
    EXPECT_FALSE(contains(log, "Bomb"));
    EXPECT_FALSE(contains(log, "Coins"));
    EXPECT_EQ(GameManager::dataSave.totalCoins, coinsBefore);
    EXPECT_FALSE(gc()->bomb);
}

// Whichever popup asked, a failed video must end with the toast up, the continue offer gone, the
// lose popup showing and nothing paid. When the continue popup asks, the failure has to move the
// player on to the lose popup; when the lose popup asks, it is already open and must stay.
TEST_F(AdsScene, AFailedRewardedVideoShowsTheToastAndClosesTheContinueOffer) {
    struct Case {
        const char* asker;
        bool continueAsks;
    };
    for (const Case& c : {Case{"continue popup", true}, Case{"lose popup", false}}) {
        SCOPED_TRACE(c.asker);
        SetUp();
        ASSERT_NE(gc(), nullptr);
        GameManager::state = GameState::CONTINUE;
        GameManager::ShowPopup(PopupName::POPUP_CONTINUE);
        frame();
        ASSERT_NE(PopupContinue::instance, nullptr);
        if (!c.continueAsks) {
            PopupContinue::instance->NoThank();  // the offer was shown and declined earlier in the run
            frame();
            ASSERT_TRUE(popupShown(PopupName::POPUP_LOSE));
            ASSERT_NE(PopupLose::instance, nullptr);
        }
        // A non-zero round is needed here: with 0 coins, a reward paid by mistake would leave the
        // total unchanged and go unnoticed.
        gc()->currentCoin = 4;
        const int32_t coinsBefore = GameManager::dataSave.totalCoins;
        sc().setRewardedReady(true);
        // The video is reported as ready but then fails when shown, so the request gets past the
        // availability check and the failure arrives as an event on the next frame.
        sc().setRewardedOutcome(tu::RewardedOutcome::Fail);
        tu::drainLog();
        if (c.continueAsks)
            PopupContinue::instance->RewardedAdBomb();
        else
            PopupLose::instance->CoinReward();
        // The popup that asked must still be open straight after the request. Closing belongs to
        // the failure handler, not to the button.
        EXPECT_TRUE(popupShown(c.continueAsks ? PopupName::POPUP_CONTINUE : PopupName::POPUP_LOSE))
            << "nothing happens before the service reports";
        frame();
        auto log = tu::drainLog();
        EXPECT_TRUE(contains(
            log, "[AdsManager] I got RewardedVideoAdShowFailedEvent, code :  509, description : No ads to show"));
        EXPECT_EQ(toastText(), "No Internet Connection");
        EXPECT_FALSE(popupShown(PopupName::POPUP_CONTINUE));
        EXPECT_TRUE(popupShown(PopupName::POPUP_LOSE));
        EXPECT_FALSE(contains(log, "Bomb"));
        EXPECT_FALSE(contains(log, "Coins"));
        // The bomb is armed only after a delay, so checking it at once would pass even if a reward
        // had been started by mistake.
        wait(1.0);
        EXPECT_FALSE(gc()->bomb);
        EXPECT_EQ(GameManager::dataSave.totalCoins, coinsBefore);
        TearDown();
    }
}

// Skip means the video opens and closes without a reward event. The close handler must not treat
// this as a failure: the offer stays up for another try, and no bomb is armed.
TEST_F(AdsScene, ARewardedVideoClosedEarlyLeavesTheOfferOpenAndPaysNothing) {
    GameManager::state = GameState::CONTINUE;
    GameManager::ShowPopup(PopupName::POPUP_CONTINUE);
    frame();
    ASSERT_NE(PopupContinue::instance, nullptr);
    sc().setRewardedReady(true);
    sc().setRewardedOutcome(tu::RewardedOutcome::Skip);
    PopupContinue::instance->RewardedAdBomb();
    wait(6.0);  // longer than the offer: the bar was stopped by the request
    auto log = tu::drainLog();
    EXPECT_TRUE(contains(log, "[AdsManager] I got RewardedVideoAdOpenedEvent"));
    EXPECT_TRUE(contains(log, "[AdsManager] I got RewardedVideoAdClosedEvent"));
    EXPECT_FALSE(contains(log, "Bomb"));
    EXPECT_TRUE(popupShown(PopupName::POPUP_CONTINUE));
    EXPECT_FALSE(gc() && gc()->bomb);
}

// Closing an interstitial resumes play only from PAUSING. The other three states must come out
// unchanged, so an ad that closes over the menu, for example, cannot start a round.
TEST_F(AdsScene, AnInterstitialClosingWhilePausedResumesPlay) {
    struct Case {
        GameState state;
        GameState after;
    };
    const Case cases[] = {{GameState::PAUSING, GameState::PLAYING},
                          {GameState::PLAYING, GameState::PLAYING},
                          {GameState::MENU, GameState::MENU},
                          {GameState::MyState, GameState::MyState}};
    for (const Case& c : cases) {
        SCOPED_TRACE(toString(c.state));
        SetUp();
        GameManager::ShowPopup(PopupName::POPUP_PAUSE);  // paused once before, so the pause popup exists
        frame();
        GameManager::HidePopup(PopupName::POPUP_PAUSE);
        ASSERT_NE(PopupPause::instance, nullptr);
        GameManager::state = c.state;
        if (c.state == GameState::PAUSING) {
            // Scaled time stands still during a pause, so the ad's close and the resume that
            // follows have to work on frames alone. If either waited on scaled time, the single
            // frame stepped below would not be enough.
            tu::rt().timeScale = 0;
            GameManager::ShowPopup(PopupName::POPUP_PAUSE);
        }
        frame();
        sc().setInterstitialReady(true);
        tu::drainLog();
        ads().ShowInterstitialAd();
        // The flag is already up when the call returns, and the opened and show-succeeded events
        // arrive within the same call. Only the close waits for the next frame, which is what lets
        // the test look at the state in between.
        EXPECT_TRUE(ads().showingAd);
        auto log = tu::drainLog();
        EXPECT_TRUE(contains(log, "[AdsManager] ShowInterstitialButtonClicked"));
        EXPECT_TRUE(contains(log, "[AdsManager] I got InterstitialAdOpenedEvent"));
        EXPECT_TRUE(contains(log, "[AdsManager] I got InterstitialAdShowSucceededEvent"));
        EXPECT_EQ(GameManager::state, c.state) << "nothing resumes before the close";
        frame();
        log = tu::drainLog();
        EXPECT_TRUE(contains(log, "[AdsManager] I got InterstitialAdClosedEvent"));
        EXPECT_FALSE(ads().showingAd);
        EXPECT_EQ(GameManager::state, c.after);
        // The resume has to go through the pause popup's own Continue, seen by its log line,
        // because that also hides the popup and puts timeScale back to 1. Setting the state to
        // PLAYING alone would leave the game frozen behind an open popup.
        EXPECT_EQ(contains(log, "Continue"), c.state == GameState::PAUSING) << "PopupPause.Continue";
        if (c.state == GameState::PAUSING) {
            EXPECT_FALSE(popupShown(PopupName::POPUP_PAUSE));
            EXPECT_EQ(tu::rt().timeScale, 1.f);
        }
        TearDown();
    }
}

// The no-ads flag is tested before readiness: with it set, neither a show nor a load reaches the
// service. Without it, a request that finds nothing ready turns into a load, and showingAd must
// stay false because no close event would come to clear it.
TEST_F(AdsScene, ShowInterstitialAdObeysNoAdsAndLoadsWhenNothingIsReady) {
    struct Case {
        bool noAds, ready;
        std::vector<std::string> calls;
        bool showingAd;
        const char* line;  // a line the request writes
    };
    const Case cases[] = {
        {false, true, {"ShowInterstitial"}, true, "[AdsManager] ShowInterstitialButtonClicked"},
        {false, false, {"LoadInterstitial"}, false, "[AdsManager] ShowInterstitialButtonClicked"},
        {true, true, {}, false, "No Ads"},
        {true, false, {}, false, "No Ads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "noAds " << c.noAds << " ready " << c.ready);
        GameManager::dataSave.noAds = c.noAds;
        sc().setInterstitialReady(c.ready);
        // All four cases share one scene, so whatever an earlier case left behind is reset here:
        // the flag by hand, the log and the call list by reading them.
        ads().showingAd = false;
        tu::drainLog();
        sc().adsCalls();
        ads().ShowInterstitialAd();
        EXPECT_EQ(sc().adsCalls(), c.calls);
        EXPECT_EQ(ads().showingAd, c.showingAd);
        auto log = tu::drainLog();
        EXPECT_TRUE(contains(log, c.line));
        // The click line is written whenever the flag lets the request through, even if it ends in
        // a load. It shows that a request was accepted, not that an ad appeared.
        EXPECT_EQ(contains(log, "[AdsManager] ShowInterstitialButtonClicked"), !c.noAds);
        frames(2);  // let a shown one close
    }
}

// All three kinds of ad are requested while the flag is set, and the only call that may reach the
// service is the rewarded video.
TEST_F(AdsScene, NoAdsSuppressesInterstitialsAndTheBannerButNeverRewardedVideos) {
    wait(3.5);  // the menu's own banner request at the start has run its course
    // Removing the menu's banner gives a known starting point. If the state still reads
    // "destroyed" at the end, no new banner was loaded in between.
    AdsManager::HideBanner();
    GameManager::dataSave.noAds = true;
    openBothRewardPopups();
    sc().setRewardedReady(true);
    sc().setInterstitialReady(true);
    tu::drainLog();
    sc().adsCalls();
    ads().showBanner();
    ads().ShowInterstitialAd();
    ads().isForBomb = false;
    ads().ShowRewardedVideo();
    // The banner request waits 3 seconds before it calls the service, so the test waits past that
    // point; otherwise a banner that was merely late would look refused.
    wait(4.0);
    auto log = tu::drainLog();
    EXPECT_EQ(sc().adsCalls(), std::vector<std::string>{"ShowRewardedVideo"});
    // One line comes from the banner request and one from the interstitial. The rewarded video
    // must not add a third.
    EXPECT_EQ(count(log, "No Ads"), 2);
    EXPECT_TRUE(contains(log, "Coins")) << "the rewarded video still pays";
    EXPECT_EQ(sc().bannerState(), "destroyed");
    EXPECT_FALSE(ads().showingAd);
}

// Writes a save with the no-ads flag before the scene loads, so the flag is already in force when
// the menu makes its own banner request. Setting it in the test body would be too late to prove
// that.
class NoAdsSaved : public AdsScene {
protected:
    void beforeLoad() override {
        DataSaveModule d;
        d.noAds = true;
        tu::prefs().setString(GameManager::kDataKey, d.toJson());
    }
};

// The wait runs past the 3 second delay. "none" is stricter than "destroyed": it means no banner
// existed at any point in the run, not that one was removed.
TEST_F(NoAdsSaved, TheMenusBannerRequestIsRefused) {
    wait(4.0);
    EXPECT_EQ(sc().bannerState(), "none");
    EXPECT_EQ(count(sc().adsCalls(), "LoadBanner"), 0);
}

TEST_F(AdsScene, TheBannerIsRequestedAfterThreeScaledSecondsAndShownWhenLoaded) {
    wait(3.5);  // the menu's own request at the start has run its course
    ASSERT_EQ(sc().bannerState(), "shown");
    struct Case {
        float timeScale;
        double due;  // real seconds until the request
    };
    // The delay is 3 scaled seconds, so the real wait is 3 divided by timeScale: 3.0 s at scale 1,
    // and 3 / 0.5 = 6.0 s at half speed.
    for (const Case& c : {Case{1, 3.0}, Case{0.5f, 6.0}}) {
        SCOPED_TRACE(c.timeScale);
        AdsManager::HideBanner();
        EXPECT_EQ(sc().bannerState(), "destroyed");
        sc().adsCalls();
        tu::drainLog();
        tu::rt().timeScale = c.timeScale;
        ads().showBanner();
        // The two waits bracket the due moment. At scale 1 nothing has been requested at 2.9 s and
        // the banner is up by 3.1 s; at half speed the same holds for 5.9 s and 6.1 s.
        wait(c.due - 0.1);
        EXPECT_EQ(sc().bannerState(), "destroyed");
        EXPECT_EQ(count(sc().adsCalls(false), "LoadBanner"), 0);
        wait(0.2);
        // The display call follows the load without another request from the game, so it is the
        // loaded event that puts the banner on screen.
        EXPECT_EQ(sc().adsCalls(), (std::vector<std::string>{"LoadBanner", "DisplayBanner"}));
        EXPECT_EQ(sc().bannerState(), "shown");
        EXPECT_TRUE(contains(tu::drainLog(), "[AdsManager] I got BannerAdLoadedEvent"));
        tu::rt().timeScale = 1;
    }
}

// After a failed load the next request skips the 3 second delay. With 3 failures scripted there
// are 3 failed loads and 1 good one, so 4 load calls and a single display.
TEST_F(AdsScene, AFailedBannerLoadIsRequestedAgainAtOnceWithoutALogLine) {
    wait(3.5);
    AdsManager::HideBanner();
    sc().setBannerFailures(3);
    sc().adsCalls();
    tu::drainLog();
    ads().showBanner();
    wait(3.0);
    // A few frames are enough only because the retries are immediate. If each retry waited out the
    // delay again, the fourth load would come about 9 seconds later and the counts below would
    // fail.
    frames(5);
    auto calls = sc().adsCalls();
    EXPECT_EQ(count(calls, "LoadBanner"), 4) << "three failures, three immediate new requests";
    EXPECT_EQ(count(calls, "DisplayBanner"), 1);
    EXPECT_EQ(sc().bannerState(), "shown");
    auto log = tu::drainLog();
    // Comparing the whole log, rather than searching it, is what proves that the failures were
    // silent: any extra line would break the match.
    EXPECT_EQ(log, std::vector<std::string>{"[AdsManager] I got BannerAdLoadedEvent"});
}

// Reloading the main scene must leave the first controller in charge, with no second one beside it
// and no second start of the service. The payout at the end checks the same thing from the event
// side: handlers subscribed twice would write the bomb line twice.
TEST_F(AdsScene, OneControllerPerRunSurvivesSceneLoads) {
    AdsManager* first = AdsManager::instance;
    EXPECT_TRUE(first->gameObject()->dontDestroyOnLoad);
    tu::rt().loadSceneNow(scenes::kMainSceneIndex);
    frames(2);
    EXPECT_EQ(AdsManager::instance, first);
    EXPECT_EQ(tu::rt().findAll<AdsManager>().size(), 1u);
    auto after = sc().adsCalls();
    // The call list was emptied in SetUp, so whatever it holds now was caused by the reload.
    EXPECT_EQ(count(after, "Init"), 0) << "the kept controller is not started again";
    EXPECT_EQ(count(after, "ValidateIntegration"), 0);

    openBothRewardPopups();
    sc().setRewardedReady(true);
    tu::drainLog();
    ads().isForBomb = true;
    ads().ShowRewardedVideo();
    frame();
    EXPECT_EQ(count(tu::drainLog(), "Bomb"), 1) << "one set of handlers";
}

// The kept controller pays the popups of the scene now loaded: a payout after the asking popup's scene is gone
// pays nothing until this scene's popup has been shown, and then pays it alone.
TEST_F(AdsScene, APayoutAfterTheAskersSceneIsGoneReachesOnlyThePopupsOfTheSceneNowLoaded) {
    openBothRewardPopups();
    tu::rt().loadSceneNow(scenes::kMainSceneIndex);
    frames(2);
    ASSERT_NE(gc(), nullptr);
    // The lose popup of the unloaded scene must have given up its static instance. A pointer left
    // over from it would be paid in place of this scene's popup, or crash.
    ASSERT_EQ(PopupLose::instance, nullptr) << "this scene's lose popup has not been shown yet";
    gc()->currentCoin = 7;
    const int32_t coinsBefore = GameManager::dataSave.totalCoins;
    sc().setRewardedReady(true);
    tu::drainLog();

    ads().isForBomb = false;
    ads().ShowRewardedVideo();
    frame();
    // The controller still handles the reward and writes its line even though there is no popup to
    // pay. The log alone is therefore no proof of a payout, and the coin total is checked as well.
    EXPECT_EQ(count(tu::drainLog(), "Coins"), 1);
    EXPECT_EQ(GameManager::dataSave.totalCoins, coinsBefore) << "no popup of this scene asked";

    openBothRewardPopups();
    ASSERT_NE(PopupLose::instance, nullptr);
    // The flag is still false from the first request, so this asks for coins again, now with this
    // scene's lose popup in place.
    ads().ShowRewardedVideo();
    frame();
    EXPECT_EQ(GameManager::dataSave.totalCoins, coinsBefore + 7);
    // The popup shows the round's 7 coins with the reward's 7 added, which is 14, while the saved
    // total grows by the extra 7 only.
    EXPECT_EQ(PopupLose::instance->tCoin->text, "14");

    ads().isForBomb = true;
    ads().ShowRewardedVideo();
    frame();
    // The animation starts as soon as the reward arrives, but the bomb is armed only after the
    // popup's 0.8 s delay, hence the extra wait before the last check.
    EXPECT_EQ(PopupContinue::instance->bombAnim->lastTrigger, "reward");
    wait(1.0);
    EXPECT_TRUE(gc()->bomb) << "the free bomb armed in this scene's round";
}

// The order matters: the integration check comes before the start of the service. Further calls
// may follow these two, so only the first two are compared, and the size is asserted first to keep
// the indexing in range.
TEST_F(AdsScene, StartUpChecksTheIntegrationThenStartsWithTheAppKey) {
    restart();
    auto calls = sc().adsCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "ValidateIntegration");
    EXPECT_EQ(calls[1], "Init");
    // Without this check the comparison below would also pass if both keys were empty.
    EXPECT_FALSE(sc().ads.appKey.empty());
    EXPECT_EQ(sc().ads.appKey, AdsManager::instance->appKey);
    tu::rt().applicationPause(true);
    tu::rt().applicationPause(false);
    // Each change of the application's pause state is passed on to the service once, in order. The
    // list was emptied by the read above, so nothing from start-up is mixed in.
    EXPECT_EQ(sc().adsCalls(), (std::vector<std::string>{"ApplicationPause", "ApplicationResume"}));
}

// Every handler that only writes, with its exact text (tags included, offer-wall lines untagged).
TEST_F(AdsScene, EveryLoggingHandlerWritesItsExactLine) {
    // A negative code shows that the number is written with its sign. The spacing around it
    // differs between handlers, "code :  -7" in some and "code: -7" in others, and those
    // differences are part of the expected text.
    const tu::AdError err{-7, "bad thing"};
    const tu::AdPlacement ssp{"Main", "Gems", 3};
    const std::string id = "inst-9";
    using Fire = std::function<void(tu::AdEvents&)>;
    // Pairs one event with the complete log it must produce. The lambdas capture the values above
    // by reference, which holds because they are called only within this test.
    struct Case {
        Fire fire;
        std::vector<std::string> lines;
    };
    const std::string T = "[AdsManager] ";
    const std::string I = "[AdsManager-Impression] ";
    const Case cases[] = {
        {[](auto& e) { e.rewardedVideoAdOpened.fire(); }, {T + "I got RewardedVideoAdOpenedEvent"}},
        {[](auto& e) { e.rewardedVideoAdClosed.fire(); }, {T + "I got RewardedVideoAdClosedEvent"}},
        {[](auto& e) { e.rewardedVideoAvailabilityChanged.fire(true); },
         {T + "I got RewardedVideoAvailabilityChangedEvent, value = True"}},
        {[](auto& e) { e.rewardedVideoAvailabilityChanged.fire(false); },
         {T + "I got RewardedVideoAvailabilityChangedEvent, value = False"}},
        {[](auto& e) { e.rewardedVideoAdStarted.fire(); }, {T + "I got RewardedVideoAdStartedEvent"}},
        {[](auto& e) { e.rewardedVideoAdEnded.fire(); }, {T + "I got RewardedVideoAdEndedEvent"}},
        {[&](auto& e) { e.rewardedVideoAdClicked.fire(ssp); }, {T + "I got RewardedVideoAdClickedEvent, name = Gems"}},
        {[&](auto& e) { e.rewardedVideoAdOpenedDemandOnly.fire(id); },
         {T + "I got RewardedVideoAdOpenedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.rewardedVideoAdClosedDemandOnly.fire(id); },
         {T + "I got RewardedVideoAdClosedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.rewardedVideoAdLoadedDemandOnly.fire(id); },
         {T + "I got RewardedVideoAdLoadedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.rewardedVideoAdRewardedDemandOnly.fire(id); },
         {T + "I got RewardedVideoAdRewardedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.rewardedVideoAdShowFailedDemandOnly.fire(id, err); },
         {T + "I got RewardedVideoAdShowFailedDemandOnlyEvent for instance: inst-9, code :  -7, description "
              ": bad thing"}},
        {[&](auto& e) { e.rewardedVideoAdClickedDemandOnly.fire(id); },
         {T + "I got RewardedVideoAdClickedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.rewardedVideoAdLoadFailedDemandOnly.fire(id, err); },
         {T + "I got RewardedVideoAdLoadFailedDemandOnlyEvent for instance: inst-9, code :  -7, description "
              ": bad thing"}},
        {[](auto& e) { e.offerwallClosed.fire(); }, {"I got OfferwallClosedEvent"}},
        {[](auto& e) { e.offerwallOpened.fire(); }, {"I got OfferwallOpenedEvent"}},
        {[&](auto& e) { e.offerwallShowFailed.fire(err); },
         {"I got OfferwallShowFailedEvent, code :  -7, description : bad thing"}},
        {[](auto& e) {
             e.offerwallAdCredited.fire(tu::OfferwallCredits{{"credits", "5"}, {"totalCredits", "12"}});
         },
         {"I got OfferwallAdCreditedEvent, current credits = 5 totalCredits = 12"}},
        {[](auto& e) {
             // Covers two gaps at once: "credits" is present without a value and "totalCredits" is
             // absent altogether. Both must print as nothing, and the handler must not fail on
             // either.
             e.offerwallAdCredited.fire(tu::OfferwallCredits{{"credits", std::nullopt}});
         },
         {"I got OfferwallAdCreditedEvent, current credits =  totalCredits = "}},
        {[&](auto& e) { e.getOfferwallCreditsFailed.fire(err); },
         {"I got GetOfferwallCreditsFailedEvent, code :  -7, description : bad thing"}},
        {[](auto& e) { e.offerwallAvailable.fire(true); }, {"I got OfferwallAvailableEvent, value = True"}},
        {[](auto& e) { e.interstitialAdReady.fire(); }, {T + "I got InterstitialAdReadyEvent"}},
        {[&](auto& e) { e.interstitialAdLoadFailed.fire(err); },
         {T + "I got InterstitialAdLoadFailedEvent, code: -7, description : bad thing"}},
        {[](auto& e) { e.interstitialAdShowSucceeded.fire(); }, {T + "I got InterstitialAdShowSucceededEvent"}},
        {[&](auto& e) { e.interstitialAdShowFailed.fire(err); },
         {T + "I got InterstitialAdShowFailedEvent, code :  -7, description : bad thing"}},
        {[](auto& e) { e.interstitialAdClicked.fire(); }, {T + "I got InterstitialAdClickedEvent"}},
        {[](auto& e) { e.interstitialAdOpened.fire(); }, {T + "I got InterstitialAdOpenedEvent"}},
        {[&](auto& e) { e.interstitialAdReadyDemandOnly.fire(id); },
         {T + "I got InterstitialAdReadyDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.interstitialAdLoadFailedDemandOnly.fire(id, err); },
         {T + "I got InterstitialAdLoadFailedDemandOnlyEvent for instance: inst-9, error code: -7,error "
              "description : bad thing"}},
        {[&](auto& e) { e.interstitialAdShowFailedDemandOnly.fire(id, err); },
         {T + "I got InterstitialAdShowFailedDemandOnlyEvent for instance: inst-9, error code :  -7,error "
              "description : bad thing"}},
        {[&](auto& e) { e.interstitialAdClickedDemandOnly.fire(id); },
         {T + "I got InterstitialAdClickedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.interstitialAdOpenedDemandOnly.fire(id); },
         {T + "I got InterstitialAdOpenedDemandOnlyEvent for instance: inst-9"}},
        {[&](auto& e) { e.interstitialAdClosedDemandOnly.fire(id); },
         {T + "I got InterstitialAdClosedDemandOnlyEvent for instance: inst-9"}},
        {[](auto& e) { e.bannerAdClicked.fire(); }, {T + "I got BannerAdClickedEvent"}},
        {[](auto& e) { e.bannerAdScreenPresented.fire(); }, {T + "I got BannerAdScreenPresentedEvent"}},
        {[](auto& e) { e.bannerAdScreenDismissed.fire(); }, {T + "I got BannerAdScreenDismissedEvent"}},
        {[](auto& e) { e.bannerAdLeftApplication.fire(); }, {T + "I got BannerAdLeftApplicationEvent"}},
        {[](auto& e) {
             // The braces and quotes in the data must reach the log unchanged, so the text may not
             // be used as a format pattern. This is the one event here that writes two lines, the
             // summary first and then the full data.
             e.impressionSuccess.fire(tu::AdImpressionData{"imp{1}", "{\"a\":1}"});
         },
         {I + "I got ImpressionSuccessEvent ToString(): imp{1}",
          I + "I got ImpressionSuccessEvent allData: {\"a\":1}"}},
    };
    size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i++);
        tu::drainLog();
        c.fire(tu::adsService().events());
        // Whole logs are compared, so an extra line, a missing one or a changed order fails the
        // case just as a wrong character does.
        EXPECT_EQ(tu::drainLog(), c.lines);
    }
}

}  // namespace
