// Daily wheel: the 24-hour gate read from "prevDate" (also unreadable or later than now), the countdown text in
// real time, the buy control, the wheel's speed profile and the needle's single reading per stop; the scene's
// prizes: a spin pays exactly its sector, and a bought spin turns the wheel again.
#include <gtest/gtest.h>

#include "board/gameplay_control.h"
#include "scene_fixture.h"
#include "screens/my_daily_reward.h"
#include "screens/popup_menu.h"

namespace {

using testing_scene::kStartClock;
using testing_scene::MainScene;

class WheelScene : public MainScene {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        ASSERT_NE(PopupMenu::instance, nullptr);
        ASSERT_TRUE(PopupMenu::instance->WheelPanel);
        ASSERT_NE(PopupMenu::instance->WheelPanel->get<MyDailyReward>(), nullptr) << "the wheel panel holds the gate";
        wait(1.0);
        tu::Clock::set(kStartClock);
    }
    // On the wheel panel, inactive until the panel opens (so MyDailyReward::instance is set at the first opening).
    MyDailyReward& reward() { return *PopupMenu::instance->WheelPanel->get<MyDailyReward>(); }
    Spinner& spinner() { return *PopupMenu::instance->WheelObj->get<Spinner>(); }
    bool waiting() { return active(reward().BuySpinObject); }
    std::string timer() { return reward().TimerTxt->text; }
    void open() { PopupMenu::instance->WheelClick(); }
    void close() { PopupMenu::instance->WheelCancell(); }
};

TEST_F(WheelScene, TheGateDecidesFromTheStoredDate) {
    struct Case {
        const char* what;
        bool firstEver;
        std::string prevDate;
        bool waiting;
        std::string afterOneSecond;  // TimerTxt one real second after opening, when waiting
    } cases[] = {
        {"first set-up ever", true, "", false, ""},
        {"100 s after the last spin", false, tu::Clock::format(kStartClock - 100), true, "23:58:19"},
        {"exactly a day after", false, tu::Clock::format(kStartClock - 86400), false, ""},
        {"a clock set back an hour", false, tu::Clock::format(kStartClock + 3600), true, "24:59:59"},
        {"an unreadable date is a first set-up", false, "31/12/2025 11:00:00", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        close();
        tu::Clock::set(kStartClock);
        if (c.firstEver) {
            tu::prefs().deleteKey("startLives");
            tu::prefs().deleteKey("prevDate");
        } else {
            tu::prefs().setInt("startLives", 1);
            tu::prefs().setString("prevDate", c.prevDate);
        }
        reward().TimerTxt->text = "";
        tu::drainLog();
        open();
        EXPECT_EQ(waiting(), c.waiting);
        EXPECT_EQ(tu::prefs().getInt("startLives"), 1);
        auto stored = tu::Clock::parse(tu::prefs().getString("prevDate"));
        ASSERT_TRUE(stored.has_value()) << "prevDate is kept in ISO 8601";
        if (!c.waiting && std::string(c.what) != "exactly a day after") {
            EXPECT_EQ(*stored, kStartClock);
        }
        wait(1.0);
        EXPECT_EQ(timer(), c.afterOneSecond);
        EXPECT_EQ(waiting(), c.waiting);
    }
}

TEST_F(WheelScene, AnUnreadableDateIsLoggedAndReplaced) {
    tu::prefs().setInt("startLives", 1);
    tu::prefs().setString("prevDate", "yesterday");
    tu::drainLog();
    open();
    auto log = tu::drainLog();
    bool mentioned = std::any_of(log.begin(), log.end(),
                                 [](const std::string& l) { return l.find("yesterday") != std::string::npos; });
    EXPECT_TRUE(mentioned);
    EXPECT_EQ(tu::prefs().getString("prevDate"), tu::Clock::format(kStartClock));
    EXPECT_FALSE(waiting());
}

TEST_F(WheelScene, TheLastSecondsCountDownInRealTimeAndGrantTheSpin) {
    tu::prefs().setInt("startLives", 1);
    tu::prefs().setString("prevDate", tu::Clock::format(kStartClock - 86399));
    open();
    EXPECT_TRUE(waiting());
    tu::rt().timeScale = 0;  // real time: a paused game does not hold the countdown
    wait(1.0);
    EXPECT_EQ(timer(), "00:00:00");
    EXPECT_TRUE(waiting());
    wait(1.0);
    EXPECT_FALSE(waiting());
    EXPECT_EQ(reward().spinCount, 1);
    tu::rt().timeScale = 1;
}

TEST_F(WheelScene, ASpinUsedWhileACountdownRunsRestartsItInsteadOfAddingASecond) {
    tu::prefs().setInt("startLives", 1);
    tu::prefs().setString("prevDate", tu::Clock::format(kStartClock - 100));
    open();
    wait(1.0);
    ASSERT_EQ(timer(), "23:58:19");
    reward().AfterUsed();  // as the needle reports a stop
    std::vector<std::string> shown;
    for (int s = 0; s < 3; ++s) {
        wait(1.0);
        shown.push_back(timer());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"23:59:59", "23:59:58", "23:59:57"}));
}

TEST_F(WheelScene, CountdownTextHasTwoDigitsPerPartAndUnwrappedHours) {
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{86399, "23:59:59"}, {0, "00:00:00"}, {61, "00:01:01"}, {3600, "01:00:00"}, {90061, "25:01:01"}};
    for (const Case& c : cases) EXPECT_EQ(MyDailyReward::countdownText(c.seconds), c.text) << c.seconds;
}

TEST_F(WheelScene, TheBuyControlTakesItsPriceOnlyWhenThePlayerHasIt) {
    struct Case {
        int32_t coins, price, left;
        bool refused;
    } cases[] = {{50, 50, 0, false}, {49, 50, 49, true}, {200, 50, 150, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.coins) + " coins, price " + std::to_string(c.price));
        GameManager::dataSave.totalCoins = c.coins;
        GameManager::SaveData();
        if (GameplayControl::instance && GameplayControl::instance->ToastText)
            GameplayControl::instance->ToastText->text = "";
        reward().BuyButtonClick(c.price);
        EXPECT_EQ(GameManager::dataSave.totalCoins, c.left);
        EXPECT_EQ(DataSaveModule::fromJson(tu::prefs().getString("Data"))->totalCoins, c.left) << "saved at once";
        if (GameplayControl::instance && GameplayControl::instance->ToastText) {
            EXPECT_EQ(GameplayControl::instance->ToastText->text.empty(), !c.refused);
        }
    }
}

TEST_F(WheelScene, TheWheelSpeedsUpThenSlowsByItsReducerPerStep) {
    // Stepped by hand on the closed wheel, so the runtime's own physics steps do not interleave.
    struct Case {
        float reducer;
        int slowingSteps;  // steps turned after reaching the top speed
    } cases[] = {{0.5f, 20}, {0.01f, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reducer);
        tu::Object* wheel = tu::rt().createObject("LoneWheel");
        Spinner& s = *wheel->add<Spinner>();
        s.StartSpin();
        EXPECT_GE(s.reducer, Spinner::kReducerMin);
        EXPECT_LE(s.reducer, Spinner::kReducerMax);
        s.reducer = c.reducer;
        int speedingSteps = 0, turning = 0;
        while (!s.round1) {
            s.FixedUpdate();
            ++speedingSteps;
        }
        EXPECT_NEAR(speedingSteps, 91, 2);
        while (!s.isStoped) {
            float speed = s.multiplier;
            s.FixedUpdate();
            if (speed > 0) ++turning;
            ASSERT_LT(turning, 5000);
        }
        EXPECT_NEAR(turning, c.slowingSteps, 2);
        EXPECT_LE(s.multiplier, 0.f);
        float angle = wheel->localEuler().z;
        s.StartSpin();
        for (int i = 0; i < 100; ++i) s.FixedUpdate();
        EXPECT_EQ(wheel->localEuler().z, angle) << "a stopped wheel does not turn again";
        tu::Destroy(wheel);
    }
}

TEST_F(WheelScene, TheNeedleReadsTheSectorUnderItOncePerStopAndRestartsTheWait) {
    // Each reducer stops the wheel at another angle; each case is a fresh scene (a wheel never turns twice).
    for (float reducer : {0.5f, 0.23f, 0.061f}) {
        SCOPED_TRACE(reducer);
        tu::rt().loadSceneNow(scenes::kMainSceneIndex);
        frame();
        tu::Clock::set(kStartClock);
        tu::prefs().deleteKey("startLives");
        open();
        ASSERT_FALSE(waiting());
        spinner().StartSpin();
        spinner().reducer = reducer;
        tu::drainLog();
        ASSERT_TRUE(waitUntil([this] { return spinner().isStoped; }, 60.0));
        // The needle read the sector in the step that found the wheel stopped; the spin is used at once.
        EXPECT_TRUE(waiting()) << "the 24 hours start again";
        EXPECT_EQ(tu::prefs().getString("prevDate"), tu::Clock::format(tu::Clock::now()));
        wait(1.0);
        EXPECT_EQ(timer(), "23:59:59");
        wait(3.0);  // the needle goes on overlapping a sector for many more steps
        std::vector<std::string> read;
        for (auto& line : tu::drainLog())
            if (line.rfind("Sector_", 0) == 0) read.push_back(line);
        ASSERT_EQ(read.size(), 1u);
        // Sector i faces the needle at the top once the wheel has turned i steps of 360/n; near a border either
        // neighbour is fair.
        tu::Object* wheel = PopupMenu::instance->WheelObj.get();
        int n = int(wheel->childCount());
        ASSERT_GT(n, 0);
        float step = 360.f / n;
        float turned = std::fmod(std::fmod(wheel->localEuler().z, 360.f) + 360.f, 360.f);
        int under = int(std::lround(turned / step)) % n;
        float offBy = std::fabs(turned - under * step);
        offBy = std::min(offBy, 360.f - offBy);
        if (offBy < step * 0.4f) {
            EXPECT_EQ(read[0], wheel->child(size_t(under))->name) << "wheel turned " << turned;
        } else {
            int other = turned > under * step ? (under + 1) % n : (under + n - 1) % n;
            EXPECT_TRUE(read[0] == wheel->child(size_t(under))->name || read[0] == wheel->child(size_t(other))->name);
        }
        tu::Object* needle = tu::rt().find("Needle");
        ASSERT_NE(needle, nullptr);
        EXPECT_FALSE(needle->get<tu::BoxShape>()->enabled());
    }
}

// The saved record's counters a prize can change, as one comparable list.
std::vector<int32_t> stocks(const DataSaveModule& d) {
    return {d.totalCoins, d.bombCount, d.TimeCount, d.ScessorsCount, d.StarCount};
}

TEST_F(WheelScene, SectorNamesGiveTheirPrizes) {
    struct Case {
        const char* name;
        bool pays;
        WheelPrize::Kind kind;
        int amount;
        const char* shown;  // what the "you won" panel says: a power-up named as one, never "1 TIME"
    } cases[] = {
        {"Sector_100_Coins", true, WheelPrize::Coins, 100, "100 COINS"},
        {"Sector_1_Bomb", true, WheelPrize::Bomb, 1, "1 BOMB POWER-UP"},
        {"Sector_1_Time", true, WheelPrize::Time, 1, "1 TIME POWER-UP"},
        {"Sector_2_Scessors", true, WheelPrize::Scessors, 2, "2 SCISSORS POWER-UPS"},
        {"Sector_1_Scessors", true, WheelPrize::Scessors, 1, "1 SCISSORS POWER-UP"},
        {"Sector_1_Star", false, WheelPrize::Coins, 0, ""},
        {"Sector__Coins", false, WheelPrize::Coins, 0, ""},
        {"Sector_99999999_Coins", false, WheelPrize::Coins, 0, ""},
        {"WheelHub", false, WheelPrize::Coins, 0, ""},
    };
    for (const Case& c : cases) {
        auto p = WheelPrize::fromSectorName(c.name);
        ASSERT_EQ(p.has_value(), c.pays) << c.name;
        if (p) {
            EXPECT_EQ(p->kind, c.kind) << c.name;
            EXPECT_EQ(p->amount, c.amount) << c.name;
            EXPECT_EQ(p->text(), c.shown) << c.name;
        }
    }
}

// Whatever sector the wheel stops on, the saved record gains exactly that sector's prize (and nothing else),
// it is saved at once, and the "you won" panel names it; then the buy control pays for one more spin, which
// pays its own sector in turn.
TEST_F(WheelScene, ASpinPaysExactlyItsSectorAndABoughtSpinTurnsAgain) {
    for (float reducer : {0.5f, 0.23f, 0.061f, 0.013f}) {
        SCOPED_TRACE(reducer);
        tu::rt().loadSceneNow(scenes::kMainSceneIndex);
        frame();
        tu::Clock::set(kStartClock);
        tu::prefs().deleteKey("startLives");
        GameManager::dataSave.totalCoins = 60;
        GameManager::SaveData();
        open();
        for (int spin = 0; spin < 2; ++spin) {
            std::vector<int32_t> before = stocks(GameManager::dataSave);
            spinner().StartSpin();
            spinner().reducer = reducer;
            ASSERT_TRUE(waitUntil([this] { return spinner().isStoped; }, 60.0));
            wait(0.5);
            tu::Object* needle = tu::rt().find("Needle");
            std::string sector = needle->get<Needle>()->sector;
            auto prize = WheelPrize::fromSectorName(sector);
            ASSERT_TRUE(prize) << "every sector of the wheel pays: " << sector;
            std::vector<int32_t> expected = before;
            expected[size_t(prize->kind)] += prize->amount;
            EXPECT_EQ(stocks(GameManager::dataSave), expected) << sector;
            DataSaveModule stored = GameManager::dataSave;
            GameManager::LoadData();
            EXPECT_EQ(stocks(GameManager::dataSave), stocks(stored)) << "saved at once";
            EXPECT_TRUE(active(reward().WonPanel));
            EXPECT_EQ(reward().WonText->text, prize->text());
            EXPECT_EQ(reward().WonNext->text, "NEXT FREE SPIN IN 24 HOURS") << "the spin used, the wait starts over";
            EXPECT_TRUE(waiting());
            if (spin == 1) break;
            // The buy control: 50 coins, and the wheel is free to turn once more.
            int32_t coins = GameManager::dataSave.totalCoins;
            tu::Object* buy = tu::rt().find("BuyButton");
            ASSERT_NE(buy, nullptr);
            buy->get<tu::Button>()->click();
            EXPECT_EQ(GameManager::dataSave.totalCoins, coins - 50);
            EXPECT_FALSE(waiting());
            EXPECT_FALSE(active(reward().WonPanel));
            EXPECT_EQ(reward().spinCount, 1);
        }
    }
}

// The sector under the pointer, from the wheel's angle alone: sector i (clockwise from the top at rest) faces
// the pointer at the top once the wheel has turned i sectors' angles; `border` when the pointer stands within
// a hundredth of a degree of the line between two sectors, where either is fair.
struct UnderPointer {
    std::string sector, neighbour;
    bool border = false;
};
UnderPointer underPointer(tu::Object* wheel) {
    int n = int(wheel->childCount());
    double step = 360.0 / n;
    double turned = std::fmod(std::fmod(double(wheel->localEuler().z), 360.0) + 360.0, 360.0);
    int under = int(std::lround(turned / step)) % n;
    double off = turned - std::lround(turned / step) * step;  // -step/2 .. step/2 from the sector's middle
    UnderPointer u;
    u.sector = wheel->child(size_t(under))->name;
    u.neighbour = wheel->child(size_t((under + (off > 0 ? 1 : n - 1)) % n))->name;
    u.border = std::fabs(std::fabs(off) - step / 2) < 0.01;
    return u;
}

// Each seeded spin, from the wheel at rest at its first angle as a fresh scene has it, credits and shows the
// sector the pointer stands in, wherever in the sector it stopped.
TEST_F(WheelScene, SeededSpinsEachPayTheSectorUnderThePointer) {
    tu::prefs().deleteKey("startLives");
    GameManager::dataSave.totalCoins = 0;
    open();
    ASSERT_FALSE(waiting());
    tu::Object* wheel = PopupMenu::instance->WheelObj.get();
    tu::Object* needle = tu::rt().find("Needle");
    ASSERT_NE(needle, nullptr);
    tu::rt().timeScale = 20;  // the same physics steps, more of them to a frame
    std::vector<std::string> wrong;
    for (uint64_t seed = 0; seed < 1000; ++seed) {
        wheel->setLocalEuler({0, 0, 0});
        tu::WheelRandom::seed(seed);
        std::vector<int32_t> before = stocks(GameManager::dataSave);
        spinner().StartSpin();
        ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0)) << "seed " << seed;
        UnderPointer u = underPointer(wheel);
        const std::string& read = needle->get<Needle>()->sector;
        std::string paid = u.border && read == u.neighbour ? u.neighbour : u.sector;
        auto prize = WheelPrize::fromSectorName(paid);
        ASSERT_TRUE(prize) << paid;
        std::vector<int32_t> expected = before;
        expected[size_t(prize->kind)] += prize->amount;
        if (read != paid || stocks(GameManager::dataSave) != expected || reward().WonText->text != prize->text())
            wrong.push_back("seed " + std::to_string(seed) + ": pointer in " + u.sector + ", read " + read +
                            ", shown " + reward().WonText->text);
        reward().UnlockSpin();  // the bought spin's action: the wheel ready to turn again
    }
    tu::rt().timeScale = 1;
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " spins paid another sector, the first: " << wrong.front();
}

// A free spin that comes due again turns the wheel in the same scene: when the countdown runs out on the open
// panel, and when the panel is reopened a day later (twice: the first reopening after a spin of this run leaves
// the gate as it was).
TEST_F(WheelScene, TheNextFreeSpinTurnsTheWheelInTheSameScene) {
    for (bool reopenedADayLater : {false, true}) {
        SCOPED_TRACE(reopenedADayLater ? "reopened a day later" : "the countdown runs out on the open panel");
        tu::rt().loadSceneNow(scenes::kMainSceneIndex);
        frame();
        tu::Clock::set(kStartClock);
        tu::prefs().deleteKey("startLives");
        open();
        spinner().StartSpin();
        spinner().reducer = 0.5f;
        ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
        std::vector<int32_t> afterFirst = stocks(GameManager::dataSave);
        close();
        if (reopenedADayLater) {
            tu::Clock::set(tu::Clock::now() + 86400);
            open();
            close();
            open();
        } else {
            // As if the spin had ended a day ago but for two seconds.
            tu::prefs().setString("prevDate", tu::Clock::format(tu::Clock::now() - 86398));
            open();
            ASSERT_TRUE(waiting());
            ASSERT_TRUE(waitUntil([this] { return !waiting(); }, 5.0));
        }
        ASSERT_FALSE(waiting()) << "the spin is offered";
        tu::Object* wheel = PopupMenu::instance->WheelObj.get();
        float angle = wheel->localEuler().z;
        tu::rt().find("SpinButton")->get<tu::Button>()->click();
        frames(10);
        EXPECT_NE(wheel->localEuler().z, angle) << "the wheel turns";
        ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
        EXPECT_NE(stocks(GameManager::dataSave), afterFirst) << "the second spin paid";
        EXPECT_EQ(reward().WonText->text,
                  WheelPrize::fromSectorName(tu::rt().find("Needle")->get<Needle>()->sector)->text());
    }
}

// The free spin coming due while the "you won" panel is still up (left up for the day's wait; here it opens on the
// wait's last seconds): the panel stays until its OK, says the spin is ready, and the wheel under it turns.
TEST_F(WheelScene, AFreeSpinDueUnderTheWonPanelIsSaidThereAndTurnsAfterItsOk) {
    tu::prefs().setInt("startLives", 1);
    tu::prefs().setString("prevDate", tu::Clock::format(kStartClock - 86398));
    open();
    ASSERT_TRUE(waiting());
    ASSERT_TRUE(reward().CreditPrize("Sector_100_Coins"));
    ASSERT_TRUE(active(reward().WonPanel));
    ASSERT_TRUE(waitUntil([this] { return !waiting(); }, 5.0)) << "the spin comes due";
    EXPECT_TRUE(active(reward().WonPanel)) << "the prize stays shown until the player closes it";
    EXPECT_EQ(reward().WonNext->text, "ANOTHER SPIN IS READY");

    tu::rt().find("WonOkButton")->get<tu::Button>()->click();
    EXPECT_FALSE(active(reward().WonPanel));
    EXPECT_FALSE(waiting());
    tu::Object* wheel = PopupMenu::instance->WheelObj.get();
    float angle = wheel->localEuler().z;
    tu::rt().find("SpinButton")->get<tu::Button>()->click();
    frames(10);
    EXPECT_NE(wheel->localEuler().z, angle) << "the wheel turns";
    ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
    EXPECT_TRUE(active(reward().WonPanel));
    EXPECT_EQ(reward().WonNext->text, "NEXT FREE SPIN IN 24 HOURS") << "the spin used, the wait starts over";
}

// Closing and reopening the wheel while it turns leaves the spin in flight: no waiting panel over it, the buy
// control out of reach, and the spin read and paid when the wheel stops. For the first free spin and for a
// bought one; reopened twice, since the gate's counter reads the store at every opening.
TEST_F(WheelScene, ReopeningTheWheelMidSpinKeepsTheSpinInFlight) {
    for (bool bought : {false, true}) {
        SCOPED_TRACE(bought ? "a bought spin" : "the first free spin");
        tu::rt().loadSceneNow(scenes::kMainSceneIndex);
        frame();
        tu::Clock::set(kStartClock);
        tu::prefs().deleteKey("startLives");
        GameManager::dataSave.totalCoins = 200;
        GameManager::SaveData();
        open();
        if (bought) {
            spinner().StartSpin();
            spinner().reducer = 0.5f;
            ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
            tu::rt().find("BuyButton")->get<tu::Button>()->click();
            ASSERT_FALSE(waiting());
        }
        std::vector<int32_t> before = stocks(GameManager::dataSave);
        spinner().StartSpin();
        spinner().reducer = 0.05f;
        frames(30);
        ASSERT_GT(spinner().multiplier, 0.f);
        for (int reopen = 0; reopen < 2; ++reopen) {
            close();
            frames(5);
            open();
            EXPECT_FALSE(waiting()) << "reopening " << reopen;
            tu::rt().find("BuyButton")->get<tu::Button>()->click();
            EXPECT_EQ(GameManager::dataSave.totalCoins, before[0]) << "no coins taken";
            frames(5);
        }
        EXPECT_TRUE(spinner().spin && !spinner().isStoped && spinner().multiplier > 0) << "still turning";
        ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
        auto prize = WheelPrize::fromSectorName(tu::rt().find("Needle")->get<Needle>()->sector);
        ASSERT_TRUE(prize);
        std::vector<int32_t> expected = before;
        expected[size_t(prize->kind)] += prize->amount;
        EXPECT_EQ(stocks(GameManager::dataSave), expected) << "the spin in flight is paid";
    }
}

// The menu's coin counter, over the wheel, shows the saved coins after a bought spin and after a coin prize.
TEST_F(WheelScene, TheMenuCoinCounterFollowsTheWheel) {
    tu::Text* counter = GameplayControl::instance->MainTotalCoins.get();
    ASSERT_NE(counter, nullptr);
    tu::prefs().deleteKey("startLives");
    GameManager::dataSave.totalCoins = 60;
    GameManager::SaveData();
    frame();
    open();
    tu::Object* wheel = PopupMenu::instance->WheelObj.get();
    // A first spin measures how far the wheel turns for this reducer.
    wheel->setLocalEuler({0, 0, 0});
    spinner().StartSpin();
    spinner().reducer = 0.5f;
    ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
    float turn = wheel->localEuler().z;
    int32_t coins = GameManager::dataSave.totalCoins;
    frame();
    EXPECT_EQ(counter->text, std::to_string(coins)) << "after the first prize";

    tu::rt().find("BuyButton")->get<tu::Button>()->click();
    ASSERT_EQ(GameManager::dataSave.totalCoins, coins - 50);
    frame();
    EXPECT_EQ(counter->text, std::to_string(coins - 50)) << "after a bought spin";

    // The same turn from there stops the wheel with the 100-coin sector, the first, under the pointer.
    ASSERT_EQ(wheel->child(0)->name, "Sector_100_Coins");
    wheel->setLocalEuler({0, 0, -turn});
    spinner().StartSpin();
    spinner().reducer = 0.5f;
    ASSERT_TRUE(waitUntil([this] { return spinner().isStoped && waiting(); }, 60.0));
    ASSERT_EQ(GameManager::dataSave.totalCoins, coins - 50 + 100);
    frame();
    EXPECT_EQ(counter->text, std::to_string(coins + 50)) << "after 100 coins won";
}

TEST_F(WheelScene, TheBuyControlWithoutEnoughCoinsUnlocksNothing) {
    tu::prefs().setInt("startLives", 1);
    tu::prefs().setString("prevDate", tu::Clock::format(kStartClock - 100));
    GameManager::dataSave.totalCoins = 49;
    open();
    ASSERT_TRUE(waiting());
    tu::rt().find("BuyButton")->get<tu::Button>()->click();
    EXPECT_EQ(GameManager::dataSave.totalCoins, 49);
    EXPECT_TRUE(waiting());
    EXPECT_EQ(reward().spinCount, 0);
    EXPECT_EQ(timer(), "23:58:20") << "the wait shows at once, no placeholder";
}

// The open wheel hides the menu under it (its title, its buttons): the panel, drawn over the menu's main panel, holds
// an opaque image that covers the whole screen beneath everything else of the wheel.
TEST_F(WheelScene, TheOpenWheelHidesTheMenuBehindIt) {
    open();
    frame();
    tu::Object* panel = PopupMenu::instance->WheelPanel.get();
    tu::Object* main = PopupMenu::instance->MainMenu.get();
    ASSERT_TRUE(panel && main && panel->activeInHierarchy() && main->activeInHierarchy());
    ASSERT_EQ(panel->parent(), main->parent());
    EXPECT_GT(panel->layer, main->layer) << "the wheel is drawn over the menu";
    bool covered = false;
    for (size_t i = 0; i < panel->childCount(); ++i) {
        tu::Object* o = panel->child(i);
        tu::Image* img = o->get<tu::Image>();
        if (!img || !o->activeSelf() || o->width < 2 * scenes::kScreenHalfW || o->height < 2 * scenes::kScreenHalfH)
            continue;
        if (std::abs(o->position().x) < 1e-4f && std::abs(o->position().y) < 1e-4f && img->color.a >= 1.0f)
            covered = true;
    }
    EXPECT_TRUE(covered) << "nothing of the menu reads through the wheel's ground";
}

}  // namespace
