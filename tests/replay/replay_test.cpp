// Replays: recorded rounds verify to their own score and hash; a pinned hash; bad records are refused safely.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "frontends/midend/runner.h"
#include "frontends/midend/session_hooks.h"
#include "frontends/sim/sim_bot.h"
#include "frontends/sim/verify.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/replay_store.h"
#include "platform/services.h"
#include "services/local_ads.h"
#include "services/local_game_services.h"
#include "services/local_notifications.h"

namespace {

// Runs a script through a fresh runner and returns every round's replay that ended.
std::vector<tu::Replay> recordRounds(const std::string& script, std::string* spoiled = nullptr) {
    std::vector<tu::Replay> rounds;
    std::ostringstream out, err;
    tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    tu::midend::Runner::Config cfg;
    cfg.roundEnded = [&](const tu::Replay& r) { rounds.push_back(r); };
    tu::midend::Runner runner(out, err, std::move(cfg));
    std::istringstream in(script);
    EXPECT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
    if (spoiled) *spoiled = runner.recorder().spoiled();
    return rounds;
}

// The scenario script that plays a round to its loss by inputs alone, without its `replay save` line.
std::string lossScript() {
    std::ifstream in(std::string(TIERUP_SOURCE_DIR) + "/tests/scenarios/replay_round_to_loss.sim");
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("replay save", 0) != 0) out += line + "\n";
    return out;
}

const char* kHandRound = R"(ads rewarded ready
pref int Tut 1
load main
call PopupMenu.StartPlay
wait 1.5
press -2.5 -3.5
drag 0.5 0.5 0.3
release
focus lost
focus gained
wait 0.5
call PopupPause.Continue
wait 1
press -1.5 -2.5
drag -1.5 2.5 0.2
frames 3
release
wait 16
call GameplayControl.next_button_pressed
wait 3
call GameplayControl.BombCountDecrease
press -0.5 -3.5
release
wait 2
call GameplayControl.Pause
wait 1
call PopupPause.GotoMenu
wait 2
)";

TEST(Replay, RecordedRoundsVerifyToTheirOwnScoreAndHash) {
    for (const std::string& script : {lossScript(), std::string(kHandRound)}) {
        SCOPED_TRACE(script);
        std::vector<tu::Replay> rounds = recordRounds(script);
        ASSERT_FALSE(rounds.empty());
        for (const tu::Replay& r : rounds) {
            sim::Verdict v = sim::verifyReplay(r);
            EXPECT_TRUE(v.valid) << v.reason;
            EXPECT_EQ(v.hash, r.header.hash);
            EXPECT_EQ(v.score, r.header.score);
            EXPECT_EQ(v.frames, r.header.frames);
            // Twice in one process: nothing the first replay left behind changes the second.
            EXPECT_EQ(sim::verifyReplay(r).hash, v.hash);
            std::string why;
            std::vector<uint8_t> bytes = tu::encodeReplay(r);
            std::optional<tu::Replay> back = tu::decodeReplay(bytes.data(), bytes.size(), why);
            ASSERT_TRUE(back) << why;
            EXPECT_EQ(back->stream, r.stream);
        }
    }
}

// A round's record covers its own round, not the whole session: a player who plays for an hour must still get
// records the server takes (frames, bytes, CPU) and a resume that replays one round. The last of many bot rounds
// in one session must be no longer than the stretch since the round before it ended, and still come to its own
// score and hash on a fresh session.
TEST(Replay, ARoundsRecordStartsAfterTheRoundBeforeIt) {
    for (int rounds : {3, 12}) {
        SCOPED_TRACE(rounds);
        std::vector<tu::Replay> records;
        std::vector<uint64_t> endTicks;
        {
            std::ostringstream out, err;
            tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
            tu::midend::Runner* live = nullptr;
            tu::midend::Runner::Config cfg;
            cfg.roundEnded = [&](const tu::Replay& r) {
                records.push_back(r);
                endTicks.push_back(live->session().ticks());
            };
            cfg.bot = sim::botCommand;
            tu::midend::Runner runner(out, err, std::move(cfg));
            live = &runner;
            std::istringstream in("bot " + std::to_string(rounds) + " 7\n");
            ASSERT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
        }
        ASSERT_GE(records.size(), size_t(rounds));
        const tu::Replay& last = records.back();
        uint64_t stretch = endTicks.back() - endTicks[endTicks.size() - 2];
        EXPECT_LE(last.header.frames, stretch) << "the record reaches back past the round before it";
        sim::Verdict v = sim::verifyReplay(last);
        EXPECT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(v.hash, last.header.hash);
        EXPECT_EQ(v.score, last.header.score);
    }
}

// A round left from the pause popup for a new one ends there, as left: two records, each its own round.
TEST(Replay, ARoundLeftForANewOneFromThePausePopupIsARecordOfItsOwn) {
    std::vector<tu::Replay> rounds = recordRounds(
        "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\n"
        "release\nwait 2\nkey back\nwait 0.5\ncall PopupPause.Replay\nwait 3\ncall GameplayControl.Pause\nwait 1\n"
        "call PopupPause.GotoMenu\nwait 2\n");
    ASSERT_EQ(rounds.size(), 2u);
    EXPECT_EQ(rounds[0].header.end, tu::ReplayEnd::Home);
    EXPECT_EQ(rounds[1].header.end, tu::ReplayEnd::Home);
    EXPECT_LT(rounds[1].header.frames, 60u * 7) << "the second record holds only its own round";
    for (const tu::Replay& r : rounds) {
        sim::Verdict v = sim::verifyReplay(r);
        EXPECT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(v.hash, r.header.hash);
        EXPECT_EQ(v.score, r.header.score);
    }
}

// A round lost when its continue offer runs out: the state says LOSE a frame before the lose popup shows, and that
// frame is the round's end, not a round left for the menu. One round, one record.
TEST(Replay, ARoundLostWhenItsOfferRunsOutIsOneRecord) {
    std::vector<tu::Replay> rounds =
        recordRounds("pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 242\nexpect state LOSE\n");
    ASSERT_EQ(rounds.size(), 1u);
    EXPECT_EQ(rounds[0].header.end, tu::ReplayEnd::Lost);
    EXPECT_TRUE(sim::verifyReplay(rounds[0]).valid);
}

// The menu is laid out by the game services' answer, which the record keeps: a round started with DAILY on a
// game with a shared board, and one started with PLAY on a game without (where DAILY is not there to tap), each
// replays to the state it was recorded to, the daily one carrying that it is the day's round.
TEST(Replay, ARoundFromTheMenuVerifiesWithAndWithoutASharedBoard) {
    struct Case {
        const char* board;
        const char* start;
        bool daily;
    } cases[] = {
        {"true", "call @PopupMenu.PlayDaily", true},
        {"false", "call @PopupMenu.Play", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::string daily = c.daily ? "true" : "false";
        std::vector<tu::Replay> rounds =
            recordRounds(std::string("signin board ") + c.board +
                         "\npref int Tut 1\nload main\nwait 0.5\nexpect objects.PopupMenu.DailyButton " + daily + "\n" +
                         c.start + "\nwait 1.5\nexpect state PLAYING\nexpect objects.PopupMenu.DailyButton " + daily +
                         "\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 2\ncall GameplayControl.Pause\nwait 1\n"
                         "call PopupPause.GotoMenu\nwait 2\n");
        ASSERT_EQ(rounds.size(), 1u);
        EXPECT_EQ(rounds[0].header.carry.get("dailyNext"), c.daily ? 1 : 0);
        sim::Verdict v = sim::verifyReplay(rounds[0]);
        EXPECT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(v.hash, rounds[0].header.hash);
    }
}

// The rules and the floating point behind them, pinned: a change of either shows here first. When a rule is
// changed on purpose, take the new values from `./tierup sim tests/scenarios/replay_round_to_loss.sim` and
// `./tierup sim --verify build/replay_round_to_loss.tur`.
TEST(Replay, ARoundPlayedToItsLossComesToThePinnedHash) {
    std::vector<tu::Replay> rounds = recordRounds(lossScript());
    ASSERT_EQ(rounds.size(), 1u);
    sim::Verdict v = sim::verifyReplay(rounds[0]);
    EXPECT_TRUE(v.valid) << v.reason;
    EXPECT_EQ(tu::midend::hashText(v.hash), "16048a18426e7fcc");
    EXPECT_EQ(v.score, 32);
    EXPECT_EQ(v.tier, 5);
    EXPECT_EQ(v.frames, 5626u);
}

// The desktop and web games play on the local stand-ins for the phone's services, which keep their own state in
// the store (the reminder scheduled at start, the device's leaderboard). A replay answers for them from the record
// without running them, and still comes to the state the round was recorded to.
TEST(Replay, ARoundPlayedOnTheLocalServicesVerifies) {
    tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    tu::LocalAds ads;
    tu::LocalGameServices games;
    tu::LocalNotifications notes;
    tu::setAdsService(&ads);
    tu::setGameServices(&games);
    tu::setNotificationService(&notes);
    std::vector<tu::Replay> rounds;
    {
        std::ostringstream out, err;
        tu::midend::Runner::Config cfg;
        cfg.scriptedServices = false;
        cfg.roundEnded = [&](const tu::Replay& r) { rounds.push_back(r); };
        tu::midend::Runner runner(out, err, std::move(cfg));
        std::istringstream in(
            "pref int Tut 1\nload main\nwait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\n"
            "press -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 2\ncall GameplayControl.Pause\n"
            "wait 1\ncall PopupPause.GotoMenu\nwait 2\n");
        EXPECT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
        EXPECT_TRUE(tu::prefs().hasKey(tu::LocalNotifications::kScheduleKey)) << "the service kept its schedule";
    }
    tu::setAdsService(nullptr);
    tu::setGameServices(nullptr);
    tu::setNotificationService(nullptr);
    ASSERT_EQ(rounds.size(), 1u);
    sim::Verdict v = sim::verifyReplay(rounds[0]);
    EXPECT_TRUE(v.valid) << v.reason;
    EXPECT_EQ(v.hash, rounds[0].header.hash);
}

TEST(Replay, CommandsPastTheGamesInputsSpoilTheRecord) {
    std::string spoiled;
    std::vector<tu::Replay> rounds = recordRounds(
        "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\nfixture clear\ncall GameplayControl.HomeClick\n"
        "wait 1\n",
        &spoiled);
    EXPECT_TRUE(rounds.empty()) << "a spoiled session hands no round up";
    EXPECT_NE(spoiled.find("fixture"), std::string::npos);
}

// A player's own game services: a share sheet, and each round's seed issued as a shared board issues it.
struct IssuingGames final : tu::GameServicesPackage {
    int64_t next = 100;
    void initialise(bool, bool, bool) override {}
    void signIn(bool) override {}
    void signOut() override {}
    int subscribeSignedInChanged(std::function<void(bool)>) override { return 0; }
    void unsubscribeSignedInChanged(int) override {}
    void submitScore(int64_t) override {}
    int64_t roundSeed(bool) override { return next++; }
    bool canShare() override { return true; }
};

// What a front end's session holds and a verifier (which calls no service) cannot: SHARE shown on the lose
// popup and tapped, the reminder rescheduled in the store by the local notification service, and PLAY AGAIN
// after the continue offer was declined, into a round dealt from its own issued seed.
TEST(Replay, ARoundOverThePlayersOwnServicesVerifies) {
    IssuingGames games;
    tu::LocalNotifications notes;
    tu::setGameServices(&games);
    tu::setNotificationService(&notes);
    tu::midend::Runner::Config cfg;
    std::vector<tu::Replay> rounds;
    std::ostringstream out, err;
    tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    {
        cfg.scriptedServices = false;
        cfg.roundEnded = [&](const tu::Replay& r) { rounds.push_back(r); };
        tu::midend::Runner runner(out, err, std::move(cfg));
        std::istringstream in(
            "ads rewarded ready\npref int Tut 1\npref int first 1\nload main\n"
            "call PopupMenu.StartPlay\nwait 91\n"
            "expect state CONTINUE\ncall PopupContinue.NoThank\nwait 1.5\n"
            "expect popups.POPUP_LOSE true\ncall @PopupLose.Share\nwait 0.5\n"
            "call PopupLose.Play\nwait 2\nexpect state PLAYING\nwait 89\n"
            "expect state CONTINUE\ncall PopupContinue.NoThank\nwait 1.5\n");
        EXPECT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
    }
    tu::setGameServices(nullptr);
    tu::setNotificationService(nullptr);
    ASSERT_EQ(rounds.size(), 2u) << err.str();
    for (size_t i = 0; i < rounds.size(); ++i) {
        SCOPED_TRACE(i);
        sim::Verdict v = sim::verifyReplay(rounds[i]);
        EXPECT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(v.seed, 100 + i) << "each round from the seed issued for it";
        EXPECT_EQ(v.hash, rounds[i].header.hash);
    }
}

// A round played for a round the score server issued names it: in the record, covered by its checksum, and in its
// hash, so the same play offered for another round does not come to the hash it claims. The verdict says which
// round it was and the saved record the round started from and ended with.
TEST(Replay, ARecordNamesTheRoundItWasPlayedFor) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    std::vector<tu::Replay> rounds;
    {
        std::ostringstream out, err;
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::midend::Runner::Config cfg;
        cfg.roundEnded = [&](const tu::Replay& r) { rounds.push_back(r); };
        tu::midend::Runner runner(out, err, std::move(cfg));
        runner.session().setRound(id);
        std::istringstream in(lossScript());
        ASSERT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
    }
    ASSERT_EQ(rounds.size(), 1u);
    const tu::Replay& played = rounds[0];
    EXPECT_EQ(played.header.round, id);
    std::vector<uint8_t> bytes = tu::encodeReplay(played);
    std::string why;
    std::optional<tu::Replay> back = tu::decodeReplay(bytes.data(), bytes.size(), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->header.round, id);
    sim::Verdict v = sim::verifyReplay(*back);
    EXPECT_TRUE(v.valid) << v.reason;
    EXPECT_EQ(v.round, id);
    nlohmann::json j = nlohmann::json::parse(sim::verdictJson(v));
    EXPECT_EQ(j["round"], id);
    EXPECT_EQ(j["saved"]["start"]["bestScore"], 0) << "a new player's record";
    EXPECT_EQ(j["saved"]["end"]["bestScore"], 32) << j.dump();

    // The same play offline, and offered for another round.
    tu::Replay offline = recordRounds(lossScript()).at(0);
    EXPECT_EQ(offline.stream, played.stream);
    EXPECT_NE(offline.header.hash, played.header.hash);
    EXPECT_EQ(tu::roundHash(offline.header.hash, id), played.header.hash);
    tu::Replay moved = played;
    moved.header.round = "fedcba9876543210fedcba9876543210";
    sim::Verdict other = sim::verifyReplay(moved);
    EXPECT_FALSE(other.valid);
    EXPECT_NE(other.reason.find("final state differs"), std::string::npos) << other.reason;

    for (const char* bad : {"0123456789ABCDEF0123456789ABCDEF", "0123", "0123456789abcdef0123456789abcdeg"}) {
        SCOPED_TRACE(bad);
        tu::Replay r = played;
        r.header.round = bad;
        std::vector<uint8_t> b = tu::encodeReplay(r);
        EXPECT_FALSE(tu::decodeReplay(b.data(), b.size(), why));
        EXPECT_NE(why.find("round id is malformed"), std::string::npos) << why;
    }
}

TEST(Replay, TheWheelDrawsFromItsOwnGenerator) {
    tu::Random::seed(9);
    tu::Pcg32 board = tu::Random::state();
    for (int i = 0; i < 10; ++i) tu::WheelRandom::range(0.f, 1.f);
    EXPECT_EQ(tu::Random::state(), board) << "a spin leaves the board's lines where they were";
    int32_t first = tu::Random::range(0, 1000);
    tu::Random::restore(board);
    EXPECT_EQ(tu::Random::range(0, 1000), first);
}

// ---------------------------------------------------------------- bad records

class BadReplay : public ::testing::Test {
protected:
    static const tu::Replay& good() {
        static tu::Replay r = recordRounds(kHandRound).at(0);
        return r;
    }
    static sim::Verdict verifyBounded(const tu::Replay& r) {
        auto t0 = std::chrono::steady_clock::now();
        sim::Verdict v = sim::verifyReplay(r);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << "verification is bounded";
        return v;
    }
};

TEST_F(BadReplay, DamagedBytesAreUnreadableWithAReason) {
    std::vector<uint8_t> bytes = tu::encodeReplay(good());
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* reason;
    };
    tu::Replay older = good();
    older.header.version = "tierup-0.9";
    std::vector<uint8_t> flipped = bytes, version = bytes, longer = bytes, rules = tu::encodeReplay(older);
    flipped[bytes.size() / 2] ^= 0x40;
    version[4] = 9;
    longer.push_back(0);
    std::vector<Case> cases = {
        {"empty", {}, "not a replay record"},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 3)), "truncated"},
        {"one byte short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), "truncated"},
        {"a byte after the end", longer, "truncated"},
        {"a flipped bit", flipped, "checksum"},
        {"another version", version, "format 9"},
        {"another game's rules (a good checksum)", rules, "recorded by tierup-0.9, this game is"},
        {"oversized", std::vector<uint8_t>(tu::kMaxReplayBytes + 100, 'T'), "larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(tu::decodeReplay(c.data.data(), c.data.size(), why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// Where the stream's first item, the Load of the round's world, ends.
size_t afterLoad(const tu::Replay& r) {
    size_t at = 1;
    while (at < r.stream.size() && (r.stream[at] & 0x80)) ++at;
    return at + 1;
}

TEST_F(BadReplay, HandEditedRecordsWithAGoodChecksumAreInvalid) {
    struct Case {
        const char* name;
        std::function<void(tu::Replay&)> edit;
        const char* reason;  // what the verdict names
    };
    const Case cases[] = {
        {"a higher score claimed", [](tu::Replay& r) { r.header.score += 100; }, "score, tier or start level differs"},
        {"another hash", [](tu::Replay& r) { r.header.hash ^= 1; }, "final state differs"},
        {"a frame more claimed", [](tu::Replay& r) { r.header.frames += 1; }, "ends before its last frame"},
        {"fewer frames claimed", [](tu::Replay& r) { r.header.frames /= 2; }, "more frames than the record claims"},
        {"the stream cut in half", [](tu::Replay& r) { r.stream.resize(r.stream.size() / 2); }, "cut short"},
        {"no end mark", [](tu::Replay& r) { r.stream.pop_back(); }, "has no end mark"},
        {"two items swapped",
         [](tu::Replay& r) { std::swap(r.stream[r.stream.size() / 2], r.stream[r.stream.size() / 2 + 1]); },
         "an input the game refused"},
        {"a huge idle run first",
         [](tu::Replay& r) {
             r.stream.insert(r.stream.begin() + afterLoad(r), {0x01, 0xff, 0xff, 0xff, 0x7f});
         },
         "a run longer than a round may be"},
        {"an unknown call",
         [](tu::Replay& r) {
             std::vector<uint8_t> call = {0x06, 5, 'X', '.', 'Y', 'z', 'z'};
             r.stream.insert(r.stream.begin() + afterLoad(r), call.begin(), call.end());
         },
         "an answer the record does not hold"},
        {"a service answer nobody asked for",
         [](tu::Replay& r) { r.stream.insert(r.stream.begin() + afterLoad(r), 0x1a); },
         "where the game asked for none"},
        {"another start level", [](tu::Replay& r) { r.header.startLevel = 15; }, "score, tier or start level differs"},
        {"a round started in a way the game does not have", [](tu::Replay& r) { r.header.carry.set("round.start", 0); },
         "a round started in a way the game does not have"},
        {"coins added to the saved record",
         [](tu::Replay& r) {
             for (auto& e : r.header.prefs)
                 if (e.key == "Data") e.s = R"({"totalCoins":100000})";
             r.header.prefs.push_back({"Data", false, 0, R"({"totalCoins":100000})"});
         },
         "final state differs"},
        {"bytes after the end mark",
         [](tu::Replay& r) {
             r.stream.insert(r.stream.end(), {0x01, 0x00});
         },
         "bytes after the stream's end mark"},
        {"a drag step while the pointer is up",
         [](tu::Replay& r) {
             r.stream.insert(r.stream.end() - 1, {0x03, 0x11});
         },
         "a drag step while the pointer is up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tu::Replay r = good();
        c.edit(r);
        std::vector<uint8_t> bytes = tu::encodeReplay(r);
        std::string why;
        std::optional<tu::Replay> back = tu::decodeReplay(bytes.data(), bytes.size(), why);
        if (!back) continue;  // refused unread: as good as invalid
        sim::Verdict v = verifyBounded(*back);
        EXPECT_FALSE(v.valid);
        EXPECT_FALSE(v.reason.empty());
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
    }
}

}  // namespace

namespace {

TEST(KeptRounds, TheLastAlwaysTheBestOnlyWhenBeatenAndBothReadBack) {
    tu::Replay base = recordRounds(kHandRound).at(0);
    tu::MemoryPrefStore store;
    std::string why;
    EXPECT_FALSE(tu::keptRound(store, tu::kLastRoundKey, why));
    const int32_t scores[] = {40, 25, 90, 90, 10};
    int32_t best = 0;
    for (int32_t score : scores) {
        tu::Replay r = base;
        r.header.score = score;
        ASSERT_TRUE(tu::keepRound(store, r));
        best = std::max(best, score);
        auto last = tu::keptRound(store, tu::kLastRoundKey, why);
        auto top = tu::keptRound(store, tu::kBestRoundKey, why);
        ASSERT_TRUE(last && top) << why;
        EXPECT_EQ(last->header.score, score);
        EXPECT_EQ(top->header.score, best);
        EXPECT_EQ(last->stream, base.stream);
    }
    // A round cut short by closing the game is the last round, never the best.
    tu::Replay cut = base;
    cut.header.score = 500;
    cut.header.end = tu::ReplayEnd::Interrupted;
    ASSERT_TRUE(tu::keepRound(store, cut));
    EXPECT_EQ(tu::keptRound(store, tu::kLastRoundKey, why)->header.score, 500);
    EXPECT_EQ(tu::keptRound(store, tu::kBestRoundKey, why)->header.score, best);
    // A record that no longer matches its index (a torn or edited store) is refused, not half read.
    store.setString(tu::kLastRoundKey, store.getString(tu::kLastRoundKey).substr(8));
    EXPECT_FALSE(tu::keptRound(store, tu::kLastRoundKey, why));
    EXPECT_NE(why.find("index"), std::string::npos);
    EXPECT_FALSE(store.hasKey("Data")) << "the saved record's text is left alone";
}

TEST(KeptRounds, Base64RoundTripsEveryLength) {
    for (size_t n = 0; n < 9; ++n) {
        std::vector<uint8_t> b;
        for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(0xf0 + i * 37));
        EXPECT_EQ(tu::fromBase64(tu::toBase64(b)), b);
    }
    EXPECT_FALSE(tu::fromBase64("ab=c"));
    EXPECT_FALSE(tu::fromBase64("abc"));
}

// A round's carried start level is honoured only as one of the menu's choices: one it offers deals the round from
// there (the record then departs from its own end), any other is no choice at all and deals as the record did.
TEST_F(BadReplay, ACarriedStartLevelCountsOnlyAsOneOfTheMenusChoices) {
    const std::pair<int64_t, bool> cases[] = {{10, false}, {1000, true}, {7, true}, {-5, true}};
    for (const auto& [level, valid] : cases) {
        SCOPED_TRACE(level);
        tu::Replay r = good();
        r.header.carry.set("startFromLevel", level);
        sim::Verdict v = verifyBounded(r);
        EXPECT_EQ(v.valid, valid) << v.reason;
        if (valid) {
            EXPECT_EQ(v.hash, good().header.hash);
        }
    }
}

}  // namespace
