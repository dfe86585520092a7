// The front end's own advertisements after a replay has played: a kept round watched, or an interrupted round
// resumed, must leave the rewarded videos and the banner working for the rounds after it.
#include <gtest/gtest.h>

#include <sstream>

#include "frontends/midend/kept_rounds.h"
#include "frontends/sim/verify.h"
#include "platform/prefs.h"
#include "platform/replay_store.h"
#include "platform/runtime.h"
#include "screens/popup_lose.h"
#include "services/ads_manager.h"
#include "services/local_ads.h"
#include "shell/game_manager.h"

namespace tu::draw {
namespace {

using midend::Play;

LocalAdsOptions quickAds() {
    LocalAdsOptions o;
    o.loadSeconds = 0.5f;
    o.rewardedSeconds = 0.5f;
    return o;
}

class AdsAfterReplay : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<MemoryPrefStore>();
        store->setInt("Tut", 1);
        setPrefs(std::move(store));
        ads_ = std::make_unique<LocalAds>(quickAds());
        setAdsService(ads_.get());
        play_ = std::make_unique<Play>(
            [this](std::optional<Replay> watch, std::unique_ptr<PrefStore> store, bool resume) {
                tu::midend::Runner::Config cfg;
                cfg.seed = 7;
                cfg.scriptedServices = false;  // the advertisements above stay installed, as in the games
                cfg.watch = std::move(watch);
                cfg.resume = resume;
                cfg.roundEnded = [](const Replay& r) { keepRound(prefs(), r); };
                if (store) {
                    auto held = std::make_shared<std::unique_ptr<PrefStore>>(std::move(store));
                    cfg.makeStore = [held] { return std::move(*held); };
                }
                return std::make_unique<tu::midend::Runner>(out_, err_, cfg);
            },
            router_);
        play_->onResumedLive = [this] {
            if (AdsManager::instance) AdsManager::instance->startOnLiveService(*ads_);
        };
    }
    void TearDown() override {
        play_.reset();
        setAdsService(nullptr);
        setPrefs(std::make_unique<MemoryPrefStore>());
    }
    void run(const std::string& script) {
        std::istringstream in(script);
        ASSERT_EQ(play_->runner().run(in), tu::midend::Runner::Ok) << err_.str();
    }
    // A round from the menu played to its first loss: column 0 full to the top row when the bar runs out.
    void loseARound() {
        std::string s = "call PopupMenu.StartPlay\nwait 1.5\nfixture clear\n";
        for (int y = 0; y < 8; ++y) s += "fixture block 0 " + std::to_string(y) + " " + std::to_string(y + 3) + "\n";
        run(s);
        for (int i = 0;
             i < 60 * 30 && GameManager::state != GameState::CONTINUE && GameManager::state != GameState::LOSE; ++i)
            play_->runner().frame();
    }

    std::ostringstream out_, err_;
    std::unique_ptr<LocalAds> ads_;
    PointerRouter router_;
    std::unique_ptr<Play> play_;
};

const char* kRound = "call PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 2\n";

TEST_F(AdsAfterReplay, TheRoundAfterAReplayStillOffersTheContinueTheDoubleCoinsAndTheBanner) {
    enum Before { Nothing, Watched, Resumed };
    for (Before before : {Nothing, Watched, Resumed}) {
        SCOPED_TRACE(testing::Message() << "before the round: " << before);
        TearDown();
        SetUp();
        play_->start();
        run("wait 4.5\n");  // the start-up's banner request and the first rewarded load
        ASSERT_TRUE(ads_->bannerVisible()) << "the banner is up at the menu";
        std::string why;
        if (before == Watched) {
            run(std::string(kRound) + "call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 1\n");
            ASSERT_TRUE(play_->watchKept(kLastRoundKey, why)) << why;
            for (int i = 0; i < 20000 && !play_->loop().watchOver(); ++i) play_->loop().advance(kTickSeconds);
            ASSERT_TRUE(play_->loop().watchOver());
            play_->leaveWatch();
            run("wait 4.5\n");
        } else if (before == Resumed) {
            run(kRound);
            play_->keepInterrupted();
            play_->stop();  // the game closes in the round and starts again on the same store, with new services
            ads_ = std::make_unique<LocalAds>(quickAds());
            setAdsService(ads_.get());
            ASSERT_TRUE(play_->resume(why)) << why;
            run("call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 4.5\n");
        }
        EXPECT_TRUE(ads_->bannerVisible()) << "the banner is back";
        loseARound();
        ASSERT_EQ(GameManager::state, GameState::CONTINUE) << "the first loss offers the continue";
        // The video watched to its end pays: the free bomb is armed.
        run("call PopupContinue.RewardedAdBomb\n");
        for (int i = 0; i < 600 && !ads_->card().watched; ++i) play_->runner().frame();
        ASSERT_TRUE(ads_->card().watched);
        ads_->close();
        run("wait 1.5\n");
        EXPECT_TRUE(play_->runner().state()["round"]["bomb"].get<bool>()) << "the reward reached the game";
        run("call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 1.5\n");
        loseARound();
        ASSERT_EQ(GameManager::state, GameState::CONTINUE);
        run("call PopupContinue.NoThank\nwait 0.5\n");
        ASSERT_NE(PopupLose::instance, nullptr);
        ASSERT_TRUE(PopupLose::instance->coin2XButton);
        EXPECT_TRUE(PopupLose::instance->coin2XButton->activeSelf()) << "the lose popup offers 2X COINS";
        if (before != Resumed) continue;
        // The services started under the resumed round answer through its record: it still verifies whole.
        play_->stop();
        std::optional<Replay> whole = keptRound(prefs(), kLastRoundKey, why);
        ASSERT_TRUE(whole) << why;
        EXPECT_EQ(whole->header.end, ReplayEnd::Home);
        sim::Verdict v = sim::verifyReplay(*whole);
        EXPECT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(v.hash, whole->header.hash);
    }
}

}  // namespace
}  // namespace tu::draw
