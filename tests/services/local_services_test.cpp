// The desktop game's local services: advertisement cards that pay only when watched to the end, the local
// profile and high-score board (nothing lost while the store is busy), the attribution outbox, the schedule.
#include <gtest/gtest.h>
#include "support/recording_store.h"

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "services/local_ads.h"
#include "services/local_attribution.h"
#include "services/local_game_services.h"
#include "services/local_notifications.h"

namespace {

// Every ad event by name, in the order they are delivered.
struct AdRecorder {
    std::vector<std::string> seen;
    // The handlers keep a pointer to this recorder, so it has to stay where it was built for as
    // long as events can arrive; a copy or a moved one would receive nothing.
    explicit AdRecorder(tu::AdEvents& e) {
        auto rec = [this](const char* name) { return [this, name](auto&&...) { seen.push_back(name); }; };
        e.rewardedVideoAdOpened.subscribe(rec("opened"));
        e.rewardedVideoAdStarted.subscribe(rec("started"));
        e.rewardedVideoAdEnded.subscribe(rec("ended"));
        e.rewardedVideoAdRewarded.subscribe(rec("rewarded"));
        e.rewardedVideoAdClosed.subscribe(rec("closed"));
        e.rewardedVideoAdShowFailed.subscribe(rec("showFailed"));
        e.interstitialAdReady.subscribe(rec("iReady"));
        e.interstitialAdLoadFailed.subscribe(rec("iLoadFailed"));
        e.interstitialAdOpened.subscribe(rec("iOpened"));
        e.interstitialAdShowSucceeded.subscribe(rec("iShown"));
        e.interstitialAdShowFailed.subscribe(rec("iShowFailed"));
        e.interstitialAdClosed.subscribe(rec("iClosed"));
        e.bannerAdLoaded.subscribe(rec("bLoaded"));
        e.bannerAdLoadFailed.subscribe(rec("bLoadFailed"));
    }
    // Swapping hands over what arrived since the last call and leaves the list empty, so each
    // expectation covers one step of a test and not the steps before it.
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(seen);
        return out;
    }
};

struct LocalAdsTest : ::testing::Test {
    void SetUp() override { tu::rt().reset(); }  // the runtime's last frame time is 0: tick() only delivers
    static tu::LocalAdsOptions options(tu::LocalAdMode rewarded = tu::LocalAdMode::Ready,
                                       tu::LocalAdMode interstitial = tu::LocalAdMode::Ready,
                                       tu::LocalAdMode banner = tu::LocalAdMode::Ready) {
        tu::LocalAdsOptions o;
        o.rewarded = rewarded;
        o.interstitial = interstitial;
        o.banner = banner;
        o.loadSeconds = 2;
        o.rewardedSeconds = 5;
        o.interstitialSeconds = 3;
        return o;
    }
    // Time has to move before the tick, which hands what advance() brought about to the
    // subscribers. With 0 seconds it only delivers what is already waiting.
    static void run(tu::LocalAds& ads, float seconds) {
        ads.advance(seconds);
        ads.tick();
    }
};

TEST_F(LocalAdsTest, ARewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    struct Case {
        float watched;  // seconds before the player closes the card
        std::vector<std::string> atClose;
    };
    // The limit is the full 5 seconds: 4.9 falls just short and pays nothing, 5 pays exactly on
    // the limit, and 30 shows that running far past it still pays once.
    const Case cases[] = {
        {0, {"closed"}}, {4.9f, {"closed"}}, {5, {"rewarded", "closed"}}, {30, {"rewarded", "closed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watched);
        tu::LocalAds ads(options());
        AdRecorder rec(ads.events());
        ads.init("key");
        EXPECT_FALSE(ads.isRewardedVideoAvailable());
        run(ads, 2);
        ASSERT_TRUE(ads.isRewardedVideoAvailable()) << "loaded after the load time";
        ads.showRewardedVideo();
        EXPECT_EQ(ads.card().kind, tu::AdCardKind::Rewarded);
        EXPECT_TRUE(ads.card().closable) << "a rewarded video can always be given up";
        EXPECT_FLOAT_EQ(ads.card().secondsLeft, 5);
        ads.tick();
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"opened", "started"}));
        if (c.watched > 0) run(ads, c.watched);
        std::vector<std::string> ended = rec.take();
        // Both sides are yes or no: "ended" alone must have come for 5 and 30 seconds, and not for
        // 0 and 4.9. It marks the countdown running out, apart from closing the card.
        EXPECT_EQ(ended == std::vector<std::string>{"ended"}, c.watched >= 5);
        ads.close();
        ads.tick();
        // The reward is held back until the card is closed, and then comes ahead of "closed", so a
        // listener for the closing can already know whether the video paid.
        EXPECT_EQ(rec.take(), c.atClose);
        EXPECT_EQ(ads.card().kind, tu::AdCardKind::None);
        EXPECT_FALSE(ads.isRewardedVideoAvailable());
        run(ads, 2);
        EXPECT_TRUE(ads.isRewardedVideoAvailable()) << "the next video loads after the load time";
    }
}

TEST_F(LocalAdsTest, SettingsDecideWhatEachKindDoes) {
    struct Case {
        const char* what;
        tu::LocalAdsOptions opt;
        std::function<void(tu::LocalAds&)> act;
        std::vector<std::string> events;
    };
    auto showRewarded = [](tu::LocalAds& a) {
        a.init("k");
        run(a, 2);
        a.showRewardedVideo();
        run(a, 0);
    };
    auto showInterstitial = [](tu::LocalAds& a) {
        a.loadInterstitial();
        run(a, 2);
        a.showInterstitial();
        run(a, 0);
    };
    auto loadBanner = [](tu::LocalAds& a) {
        a.loadBanner(tu::BannerSize::Standard, tu::BannerPosition::Bottom);
        // The two steps cross the 2 second load time, 2.1 in all, and the banner's answer has to
        // come just once over both.
        run(a, 1.9f);
        run(a, 0.2f);
    };
    // Fail and None differ by kind. An interstitial set to Fail loads and then fails to show,
    // while None fails the load and the show after it. For a rewarded video both give just the
    // failed show. A banner set to Fail fails its load.
    const Case cases[] = {
        {"rewarded fail", options(tu::LocalAdMode::Fail), showRewarded, {"showFailed"}},
        {"rewarded none", options(tu::LocalAdMode::None), showRewarded, {"showFailed"}},
        {"interstitial ready", options(), showInterstitial, {"iReady", "iOpened", "iShown"}},
        {"interstitial none",
         options(tu::LocalAdMode::Ready, tu::LocalAdMode::None),
         showInterstitial,
         {"iLoadFailed", "iShowFailed"}},
        {"interstitial fail",
         options(tu::LocalAdMode::Ready, tu::LocalAdMode::Fail),
         showInterstitial,
         {"iReady", "iShowFailed"}},
        {"banner ready", options(), loadBanner, {"bLoaded"}},
        {"banner fail",
         options(tu::LocalAdMode::Ready, tu::LocalAdMode::Ready, tu::LocalAdMode::Fail),
         loadBanner,
         {"bLoadFailed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tu::LocalAds ads(c.opt);
        AdRecorder rec(ads.events());
        c.act(ads);
        EXPECT_EQ(rec.take(), c.events);
    }
}

// The countdown in numbers: 3 seconds, held at 3 through a 10 second pause, down to 1 after 2
// more, where close() is ignored, then 0 after the last second, where it works.
TEST_F(LocalAdsTest, AnInterstitialClosesOnlyAfterItsCountdownAndAPauseHoldsIt) {
    tu::LocalAds ads(options());
    AdRecorder rec(ads.events());
    ads.loadInterstitial();
    run(ads, 2);
    ads.showInterstitial();
    EXPECT_FALSE(ads.card().closable);
    ads.onApplicationPause(true);
    run(ads, 10);
    EXPECT_FLOAT_EQ(ads.card().secondsLeft, 3) << "paused: the countdown holds";
    ads.onApplicationPause(false);
    run(ads, 2);
    ads.close();
    run(ads, 0);
    EXPECT_EQ(ads.card().kind, tu::AdCardKind::Interstitial) << "not closable yet";
    run(ads, 1);
    EXPECT_TRUE(ads.card().closable);
    rec.take();
    ads.close();
    run(ads, 0);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"iClosed"});
    EXPECT_FALSE(ads.isInterstitialReady()) << "a shown interstitial is used up";
}

TEST_F(LocalAdsTest, TheBannerStripShowsFromDisplayUntilDestroyed) {
    tu::LocalAds ads(options());
    ads.loadBanner(tu::BannerSize::Standard, tu::BannerPosition::Bottom);
    EXPECT_EQ(ads.banner(), tu::LocalBanner::Loading);
    run(ads, 2);
    EXPECT_EQ(ads.banner(), tu::LocalBanner::Loaded);
    EXPECT_FALSE(ads.bannerVisible());
    ads.displayBanner();
    EXPECT_TRUE(ads.bannerVisible());
    ads.destroyBanner();
    EXPECT_FALSE(ads.bannerVisible());
    // This load is called off before its 2 seconds are up, and the 3 seconds that follow pass the
    // moment it would have finished. A timer left running would turn the state to Loaded.
    ads.loadBanner(tu::BannerSize::Standard, tu::BannerPosition::Bottom);
    ads.destroyBanner();
    run(ads, 3);
    EXPECT_EQ(ads.banner(), tu::LocalBanner::None) << "a destroyed banner's load does not come back";
}

// --- game services ---

using BusyStore = tu_test::RecordingStore;

struct LocalGameServicesTest : ::testing::Test {
    void SetUp() override {
        tu::rt().reset();
        tu::Clock::set(tu::Clock::fromCivil(2026, 3, 1, 9, 0, 0));
    }
    static std::vector<int64_t> scores(const std::vector<tu::LeaderboardEntry>& v) {
        std::vector<int64_t> out;
        for (auto& e : v) out.push_back(e.score);
        return out;
    }
};

TEST_F(LocalGameServicesTest, SignInAttemptsAreAnsweredAtTheNextTick) {
    using A = tu::LocalGameServices::Answer;
    struct Case {
        A answer;
        std::vector<bool> events;  // after initialise(autoSignIn) + signIn, then after signOut
    };
    // Each attempt gets an answer of its own, so initialise() with automatic sign-in and signIn()
    // together give two events under Accept and two under Refuse. None leaves both unanswered: no
    // event comes, not even a refusal.
    for (const Case& c : {Case{A::Accept, {true, true}}, Case{A::Refuse, {false, false}}, Case{A::None, {}}}) {
        SCOPED_TRACE(int(c.answer));
        BusyStore store;
        tu::LocalGameServices games(&store, c.answer, "Ada");
        std::vector<bool> seen;
        games.subscribeSignedInChanged([&](bool v) { seen.push_back(v); });
        games.initialise(true, true, true);
        games.signIn(true);
        EXPECT_TRUE(seen.empty()) << "never inside the call";
        games.tick();
        EXPECT_EQ(seen, c.events);
        EXPECT_EQ(games.signedIn(), c.answer == A::Accept);
        seen.clear();
        games.signOut();
        games.tick();
        // Signing out reports false in all three cases, also where nobody was signed in, so a
        // listener must be ready for a false that changes nothing.
        EXPECT_EQ(seen, std::vector<bool>{false});
        EXPECT_FALSE(games.signedIn());
    }
}

TEST_F(LocalGameServicesTest, TheBoardKeepsTheBestSubmissionsBestFirstAndNewestFirstAmongEqualScores) {
    BusyStore store;
    tu::LocalGameServices games(&store, tu::LocalGameServices::Answer::Accept, "Ada");
    const int64_t submitted[] = {50, 80, 50, 120, 80};
    for (int64_t s : submitted) {
        games.submitScore(s);
        tu::rt().frame(60);  // a minute later (the clock follows real time)
    }
    auto top = games.topEntries();
    // With a minute between submissions, the entries are 50 at minute 0, 80 at 1, 50 at 2, 120 at
    // 3 and 80 at 4. The order is therefore 120, the 80s of minutes 4 and 1, then the 50s of 2 and
    // 0.
    EXPECT_EQ(scores(top), (std::vector<int64_t>{120, 80, 80, 50, 50}));
    EXPECT_GT(top[1].time, top[2].time) << "the newer 80 first";
    EXPECT_GT(top[3].time, top[4].time) << "the newer 50 first";
    EXPECT_EQ(top[0].player, "Ada");
    EXPECT_EQ(scores(games.topEntries(2)), (std::vector<int64_t>{120, 80}));

    // All thirty scores beat the 120 on the board, so the earlier five must drop out too. From
    // 30000 down to 11000 in steps of 1000 makes 20 entries, which is what kMaxEntries has to be
    // here.
    for (int64_t s = 1; s <= 30; ++s) games.submitScore(s * 1000);
    top = games.topEntries(100);
    ASSERT_EQ(top.size(), tu::LocalGameServices::kMaxEntries);
    EXPECT_EQ(top.front().score, 30000);
    EXPECT_EQ(top.back().score, 11000) << "only the best are kept";

    tu::LocalGameServices reopened(&store, tu::LocalGameServices::Answer::Accept, "Ada");
    EXPECT_EQ(scores(reopened.topEntries(3)), (std::vector<int64_t>{30000, 29000, 28000})) << "kept in the store";
}

TEST_F(LocalGameServicesTest, SubmissionsMadeWhileTheStoreIsBusyAreFlushedOnceItIsFree) {
    BusyStore store;
    tu::LocalGameServices games(&store, tu::LocalGameServices::Answer::Accept, "Ada");
    store.busy = true;
    games.submitScore(300);
    games.submitScore(200);
    EXPECT_EQ(games.pendingCount(), 2u);
    EXPECT_FALSE(store.durable.hasKey(tu::LocalGameServices::kBoardKey));
    EXPECT_EQ(scores(games.topEntries()), (std::vector<int64_t>{300, 200})) << "the board shows them at once";

    tu::rt().frame(1.0);
    games.tick();
    EXPECT_EQ(games.pendingCount(), 2u) << "still busy";
    store.busy = false;
    const int before = store.flushes;
    // Half a second after the last tick the store is free but nothing may be written yet; 1.5
    // seconds later, 2 in all since that tick, the retry has to have run. The retry interval must
    // fit between the two.
    tu::rt().frame(0.5);
    games.tick();
    EXPECT_EQ(store.flushes, before) << "the retry waits its interval";
    tu::rt().frame(1.5);
    games.tick();
    EXPECT_EQ(games.pendingCount(), 0u);
    // Opening a board on the durable copy alone leaves out whatever the first one holds in memory,
    // so both scores must really have reached the store.
    tu::LocalGameServices fromDisk(&store.durable, tu::LocalGameServices::Answer::Accept, "Ada");
    EXPECT_EQ(scores(fromDisk.topEntries()), (std::vector<int64_t>{300, 200}));
}

TEST_F(LocalGameServicesTest, AnUnreadableBoardIsKeptAsideAndANewOneStarts) {
    BusyStore store;
    store.setString(tu::LocalGameServices::kBoardKey, "{not a board");
    tu::LocalGameServices games(&store, tu::LocalGameServices::Answer::Accept, "Ada");
    EXPECT_TRUE(games.topEntries().empty());
    tu::drainLog();
    games.submitScore(10);
    EXPECT_EQ(scores(games.topEntries()), std::vector<int64_t>{10});
    // The new board is written under the same key, so without this copy the first submission would
    // destroy text that might still be rescued.
    EXPECT_EQ(store.getString(std::string(tu::LocalGameServices::kBoardKey) + ".unreadable"), "{not a board");
    EXPECT_EQ(tu::drainLog().size(), 1u);
}

// --- attribution outbox ---

struct AttributionOutboxTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        tu::rt().reset();
        tu::Clock::set(tu::Clock::fromCivil(2026, 1, 1, 12, 0, 0));
        // mkdtemp writes the directory's real name over the X's, so it needs an array it can
        // change, not a string literal.
        char tmpl[] = "/tmp/tierup-outbox-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // rmdir takes only an empty directory, so the outbox goes first. The result is ignored,
        // since a test may never have made the file.
        std::remove((dir + "/attribution-outbox.jsonl").c_str());
        ::rmdir(dir.c_str());
    }
    static std::vector<std::string> lines(const std::string& path) {
        // The file is opened anew at each call, so a record must already have reached it when the
        // call that made it returns. A missing file reads as no lines.
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

TEST_F(AttributionOutboxTest, EachRecordIsOneJsonLineWithItsTimeAndNoKey) {
    const std::string key = "M3RCQ8ZT2WX5KJ7HN4PD9FGA6SLE1BVY";
    tu::LocalAttribution out(tu::LocalAttribution::outboxPath(dir));
    EXPECT_EQ(out.path(), dir + "/attribution-outbox.jsonl");
    out.client(key).connect();
    // Moves the clock on by two seconds, which is where the :02 of both events below comes from,
    // against the connect's :00.
    tu::rt().frame(2.0);
    out.client(key).sendEvent("NEW_MATCH");
    out.client(key).sendEvent("MATCH_DURATION", "42");
    auto got = lines(out.path());
    ASSERT_EQ(got.size(), 3u);
    struct Want {
        const char* type;
        nlohmann::json name, value;
        const char* time;
    };
    const Want want[] = {{"connect", nullptr, nullptr, "2026-01-01T12:00:00"},
                         {"event", "NEW_MATCH", nullptr, "2026-01-01T12:00:02"},
                         {"event", "MATCH_DURATION", "42", "2026-01-01T12:00:02"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(got[i]);
        EXPECT_EQ(got[i].find(key), std::string::npos);
        // With exceptions turned off, text that isn't JSON gives a discarded value in place of a
        // throw, and the is_object() check then fails the test.
        auto j = nlohmann::json::parse(got[i], nullptr, false);
        ASSERT_TRUE(j.is_object());
        EXPECT_EQ(j["type"], want[i].type);
        EXPECT_EQ(j["time"], want[i].time);
        // value() falls back to null when the field is absent, so a record without a name or value
        // meets the nullptr in the table, as would one that wrote null.
        EXPECT_EQ(j.value("name", nlohmann::json()), want[i].name);
        EXPECT_EQ(j.value("value", nlohmann::json()), want[i].value);
    }
    tu::LocalAttribution again(out.path());
    again.client(key).sendEvent("PLAYER_LEAVES_MATCH");
    EXPECT_EQ(lines(out.path()).size(), 4u) << "appended, never rewritten";
}

TEST_F(AttributionOutboxTest, AnOutboxThatCannotBeWrittenDropsTheRecordWithOneLogLine) {
    tu::LocalAttribution out(dir + "/no-such-dir/outbox.jsonl");
    tu::drainLog();
    out.client("K").connect();
    out.client("K").sendEvent("NEW_MATCH");
    // The third record lost in this test, and the log still holds one line: the warning comes once
    // for this outbox, not once for each record.
    EXPECT_FALSE(out.append("event", nullptr, nullptr));
    auto log = tu::drainLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("outbox"), std::string::npos);
}

// --- notification schedule ---

TEST(LocalNotificationsTest, TheScheduleSurvivesInTheStoreAndAnUnreadableOneIsKeptAside) {
    tu::rt().reset();
    tu::Clock::set(tu::Clock::fromCivil(2026, 5, 1, 8, 0, 0));
    tu::MemoryPrefStore store;
    store.setString(tu::LocalNotifications::kScheduleKey, "[oops");
    tu::LocalNotifications first(&store);
    EXPECT_FALSE(first.dueReminder());
    tu::Notification n;
    n.title = "T";
    n.text = "X";
    // Ten seconds ahead: not due when the second instance looks, but due, by one second, after the
    // frame of 11 below.
    n.fireTime = tu::Clock::now() + 10;
    int a = first.sendNotification(n, "c");
    int b = first.sendNotification(n, "c");
    EXPECT_NE(a, b);
    EXPECT_NE(a, 0);
    EXPECT_EQ(store.getString(std::string(tu::LocalNotifications::kScheduleKey) + ".unreadable"), "[oops");
    first.cancelScheduled(a);
    // A new instance knows only what the store holds, so finding b alone shows that both the
    // sending and the cancelling were saved at once.
    tu::LocalNotifications second(&store);
    ASSERT_EQ(second.scheduled().size(), 1u);
    EXPECT_EQ(second.scheduled()[0].id, b);
    EXPECT_FALSE(second.dueReminder()) << "not due yet";
    tu::rt().frame(11);
    tu::LocalNotifications third(&store);
    ASSERT_TRUE(third.dueReminder());
    EXPECT_EQ(third.dueReminder()->id, b);
    // Counting on from b keeps a new reminder from taking the number of one sent in an earlier
    // run, which cancelScheduled() could not tell apart.
    EXPECT_GT(third.sendNotification(n, "c"), b) << "ids keep counting up across runs";
}

}  // namespace
