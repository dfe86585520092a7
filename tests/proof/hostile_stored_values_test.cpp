// Hostile stored values: preferences a damaged disk, an old version or a hand editor could leave. For each, the
// main scene loads, a whole round is played through the scenario runner (drags, the daily wheel, every power-up,
// purchases, then waiting for the loss) and the record is saved. Run under the asan preset too, where any undefined
// behaviour on the way aborts the test.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/gameplay_control.h"
#include "frontends/midend/runner.h"
#include "frontends/sim/soak.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"

namespace {

// Turns a table of stored preferences into one parameterised test run per entry. Set-up writes a
// case's preferences into an in-memory store and installs it before the runner is created. The
// body drives the game through text commands handed to that runner, and between commands reads the
// game's global state (GameManager, GameplayControl) to choose the next step or check the coins.
// Tear-down destroys the runner first, then resets the runtime and replaces the store, so one
// case's values do not reach the next.
struct Pref {
    std::string key;
    bool isInt;
    int32_t i;
    std::string s;
};
// The isInt flag, not the key, picks which value field SetUp reads, so a key can be stored under
// either type. That is how "Data" comes to hold an int in one case.
Pref num(std::string key, int32_t v) { return {std::move(key), true, v, {}}; }
Pref str(std::string key, std::string v) { return {std::move(key), false, 0, std::move(v)}; }

struct HostileCase {
    const char* name;
    std::vector<Pref> prefs;
    bool recordUnreadable;  // "Data" holds text that is no record: it must be kept aside, not lost
};

// Gives well-formed JSON at any depth, so the depth alone is hostile: nested(3) is "[[[]]]". The
// depth must not be negative, because the cast to size_t would make it a huge length.
std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// The last member of a case follows one rule: it is true when "Data" holds text that does not
// parse or whose root is not an object. An object with wrong types or oversized numbers in its
// fields still counts as a readable record, and so does a "Data" key that holds no text.
std::vector<HostileCase> hostileCases() {
    // Each integer sits at the top of int32_t, so adding even one would overflow. The volumes are
    // far out of range yet still finite as a float.
    const std::string maxed =
        R"({"score":2147483647,"bestScore":2147483647,"winCount":2147483647,"levelMax":2147483647,)"
        R"("totalCoins":2147483647,"bombCount":2147483647,"TimeCount":2147483647,"ScessorsCount":2147483647,)"
        R"("StarCount":2147483647,"noAds":true,"soundVolume":1e30,"musicVolume":-1e30})";
    // The lowest int32_t has no positive counterpart, so negating it overflows just as subtracting
    // one does.
    const std::string minimal =
        R"({"score":-2147483648,"bestScore":-2147483648,"winCount":-2147483648,"levelMax":-2147483648,)"
        R"("totalCoins":-2147483648,"bombCount":-2147483648,"TimeCount":-2147483648,"ScessorsCount":-2147483648,)"
        R"("StarCount":-2147483648,"noAds":false,"soundVolume":-1,"musicVolume":2})";
    // In RecordIsBinary the zero byte is appended as its own one-character string, because a
    // std::string built from a plain literal would stop at it and lose the rest.
    return {
        {"NegativeCoinsAndEmptyStocks",
         {str("Data", R"({"totalCoins":-40,"bombCount":0,"TimeCount":0,"ScessorsCount":0,"StarCount":0})")},
         false},
        {"CoinsJustBelowEveryPrice",
         {str("Data", R"({"totalCoins":24,"bombCount":0,"TimeCount":0,"ScessorsCount":0})")},
         false},
        {"NegativeStocks",
         {str("Data", R"({"totalCoins":100,"bombCount":-7,"TimeCount":-1,"ScessorsCount":-2147483648})")},
         false},
        {"EveryNumberAtItsMaximum", {str("Data", maxed)}, false},
        {"EveryNumberAtItsMinimum", {str("Data", minimal)}, false},
        {"NumbersBeyond32Bits",
         {str("Data", R"({"totalCoins":1e300,"score":-1e300,"bombCount":9223372036854775807,)"
                      R"("StarCount":18446744073709551615,"levelMax":3.99,"soundVolume":1e-300})")},
         false},
        {"WrongTypes",
         {str("Data", R"({"totalCoins":"100","bombCount":[1],"TimeCount":{"n":1},"ScessorsCount":null,)"
                      R"("noAds":"yes","soundVolume":"loud","musicVolume":true,"score":false})")},
         false},
        {"UnknownKeysAndHugeStrings",
         {str("Data",
              R"({"totalCoins":60,"extra":")" + std::string(200000, 'x') + R"(","nested":)" + nested(2000) + "}"),
          str(std::string(5000, 'k'), std::string(100000, 'v')), num("LocalNotifications", -1),
          str("LocalLeaderboard", "{not json")},
         false},
        {"RecordIsAnArray", {str("Data", "[1,2,3]")}, true},
        {"RecordIsTornText", {str("Data", R"({"score":120,"bestScore":98)")}, true},
        {"RecordIsBinary", {str("Data", std::string("\xff\xfe") + std::string(1, '\0') + R"({"totalCoins":5})")}, true},
        {"RecordIsDeeplyNested", {str("Data", nested(100000))}, true},
        {"RecordIsAHugeString", {str("Data", std::string(1 << 20, '{'))}, true},
        {"RecordStoredAsAnInt", {num("Data", 12345)}, false},
        {"TutorialAndServicesFlagsOutOfRange",
         {num("Tut", 7), num("PLAY_SERVICES_REGISTERED", 5), num("sound", -3), num("music", 99), num("first", 2),
          num("Notification", INT_MIN)},
         false},
        {"FlagsOfTheWrongType",
         {str("PLAY_SERVICES_REGISTERED", "yes"), str("sound", "on"), str("music", ""), str("startLives", "x"),
          str("spinCount", "9")},
         false},
        {"PrevDateGarbage", {num("startLives", 1), num("spinCount", 0), str("prevDate", "yesterday\n\x01")}, false},
        {"PrevDateHugeString",
         {num("startLives", 1), num("spinCount", 0), str("prevDate", std::string(300000, '9'))},
         false},
        {"PrevDateFarFuture",
         {num("startLives", 1), num("spinCount", 0), str("prevDate", "9999-12-31T23:59:59")},
         false},
        {"PrevDateFarPast", {num("startLives", 1), num("spinCount", 0), str("prevDate", "0001-01-01T00:00:00")}, false},
        {"SpinCountAtTheMinimum", {num("startLives", -1), num("spinCount", INT_MIN), str("prevDate", "")}, false},
        {"SpinCountAtTheMaximum", {num("startLives", 1), num("spinCount", INT_MAX)}, false},
    };
}

// Discards the runner's output.
struct NullBuf : std::streambuf {
    // Returning the character reports success, so the stream stays good. No buffer is ever set, so
    // each character written ends up here.
    int overflow(int c) override { return c; }
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileStoredValues : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        tu::rt().reset();
        auto store = std::make_unique<tu::MemoryPrefStore>();
        store->setInt("Tut", 1);  // past the tutorial unless the case says otherwise: the round is the main scene's
        // Written after the default above, so a case's own "Tut" wins:
        // TutorialAndServicesFlagsOutOfRange ends up with 7, not 1.
        for (const Pref& p : GetParam().prefs) {
            if (p.isInt)
                store->setInt(p.key, p.i);
            else
                store->setString(p.key, p.s);
        }
        tu::setPrefs(std::move(store));
        tu::drainLog();
        runner_ = std::make_unique<tu::midend::Runner>(sink_, errors_);
    }
    void TearDown() override {
        runner_.reset();
        tu::rt().reset();
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    }

    // Runs one command; a script error is a fault of this test, not of the game.
    void run(const std::string& line) {
        ASSERT_EQ(runner_->runLine(line, ++line_), tu::midend::Runner::Ok) << line << "\n" << errors_.str();
    }

    // A purchase may refuse, but never leaves the coins below zero (unless they already were, unchanged).
    void purchase(const std::string& line) {
        const int32_t savedBefore = GameManager::dataSave.totalCoins;
        // Zero stands in while no controller exists, so a controller that appears during the
        // command with negative coins fails the check below.
        const int32_t shownBefore = GameplayControl::instance ? GameplayControl::instance->coin : 0;
        run(line);
        const int32_t savedAfter = GameManager::dataSave.totalCoins;
        // With -40 before, -40 after passes and -41 fails; with 24 before, 4 passes and -1 fails.
        if (savedAfter < 0) {
            EXPECT_EQ(savedAfter, savedBefore) << line << " took coins below zero";
        }
        if (GameplayControl::instance) {
            const int32_t shownAfter = GameplayControl::instance->coin;
            if (shownAfter < 0) {
                EXPECT_EQ(shownAfter, shownBefore) << line << " took the shown coins below zero";
            }
        }
    }

    // An armed power-up waits for a block to be pressed: press the first one.
    void fireArmedPowerUp() {
        // Outside this state the call does nothing, so the test can make it after any power-up
        // without knowing whether the case had the stock or coins for it.
        if (GameManager::state != GameState::MyState) return;
        auto blocks = sim::boardBlocks();
        if (blocks.empty()) return;
        std::ostringstream press;
        press << "press " << blocks.front().x << " " << blocks.front().y;
        run(press.str());
        run("release");
        run("wait 3");
    }

    // Declaration order matters: sink_ is built on null_, and runner_ comes after both streams it
    // is given, so it is also destroyed before them.
    NullBuf null_;
    std::ostream sink_{&null_};
    std::ostringstream errors_;
    std::unique_ptr<tu::midend::Runner> runner_;
    int line_ = 0;
};

TEST_P(HostileStoredValues, TheGameStartsPlaysARoundAndSavesARecordThatParses) {
    const HostileCase& c = GetParam();
    std::string originalData;
    // Read before the scene loads, since the game may rewrite "Data" from then on. It is compared
    // only in cases marked unreadable.
    if (tu::prefs().hasKey("Data")) originalData = tu::prefs().getString("Data");

    run("load main");
    ASSERT_NE(GameplayControl::instance, nullptr);
    // The menu: the daily wheel spun once, a purchase with coins.
    run("call PopupMenu.WheelClick");
    run("call Spinner.StartSpin");
    run("wait 10");
    run("call PopupMenu.WheelCancell");
    purchase("call MyDailyReward.BuyButtonClick 50");

    run("call PopupMenu.StartPlay");
    run("wait 1");
    ASSERT_EQ(GameManager::state, GameState::PLAYING) << c.name;
    run("press -2.5 -3.5");
    run("drag -0.5 -1.5 0.3");
    run("release");
    run("press 1.5 -3.5");
    run("drag 2.5 -3.5 0.2");
    run("release");
    run("wait 1");
    purchase("call GameplayControl.ScessorsCountDecrease");
    run("wait 2");
    run("call GameplayControl.StarClick");
    fireArmedPowerUp();
    purchase("call GameplayControl.TimeCountDecrease");
    purchase("call GameplayControl.BombCountDecrease");
    fireArmedPowerUp();

    // No more moves: the lines rise until the round is lost.
    for (int waited = 0; waited < 1800 && GameManager::state != GameState::LOSE; waited += 5) {
        // The loop makes at most 360 passes (1800 / 5). The waits inside this call are not counted
        // in that limit.
        fireArmedPowerUp();
        run("wait 5");
    }
    // The loop also stops when its limit runs out, so this tells a lost round from a timeout.
    ASSERT_EQ(GameManager::state, GameState::LOSE) << "the round never ended";
    purchase("call GameplayControl.BombCountDecrease");  // refused outside a round, whatever the coins
    run("call GameManager.SaveData");

    const std::string text = tu::prefs().getString("Data");
    std::string why;
    auto saved = DataSaveModule::fromJson(text, &why);
    // Must be fatal, as the next check dereferences the result. The excerpt is capped at 120
    // characters because a record can be very long.
    ASSERT_TRUE(saved) << why << ": " << text.substr(0, 120);
    // Comparing the parsed text with memory checks the full round trip: a value that is written
    // one way and read back as another shows up here.
    EXPECT_EQ(saved->toJson(), GameManager::dataSave.toJson()) << "the saved record is not the one in memory";
    if (c.recordUnreadable) {
        EXPECT_EQ(tu::prefs().getString("Data.unreadable"), originalData) << "the unreadable record was not kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileStoredValues, ::testing::ValuesIn(hostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             // Becomes the suffix of the test's name, so case names must be unique
                             // and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
