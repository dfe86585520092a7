// Watching a kept round from the menu: the watch controls, the switch to the replay and back, and the player's
// store left exactly as it was.
#include "frontends/midend/kept_rounds.h"
#include "frontends/midend/questions.h"
#include "services/cloud_services_script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "desktop_test_support.h"
#include "frontends/midend/session_hooks.h"
#include "frontends/sim/verify.h"
#include "platform/prefs.h"
#include "platform/replay_store.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace tu::draw {
namespace {

using midend::addWatchActions;
using midend::keptRoundsOffered;
using midend::Play;

using desktop::testing::SoftwareTarget;

std::string entriesText(const PrefStore& s) {
    std::string out;
    for (const PrefStore::Entry& e : s.entries()) out += e.key + "=" + (e.isInt ? std::to_string(e.i) : e.s) + "\n";
    return out;
}

class KeptRoundsTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(target_.ok());
        auto store = std::make_unique<MemoryPrefStore>();
        store->setInt("Tut", 1);  // the tutorial is done: the menu's play starts a round
        setPrefs(std::move(store));
        play_ = std::make_unique<Play>(
            [this](std::optional<Replay> watch, std::unique_ptr<PrefStore> store, bool resume) {
                tu::midend::Runner::Config cfg;
                cfg.seed = 7;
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
        play_->start();
    }
    void TearDown() override {
        play_.reset();
        setPrefs(std::make_unique<MemoryPrefStore>());
    }
    void run(const std::string& script) {
        std::istringstream in(script);
        ASSERT_EQ(play_->runner().run(in), tu::midend::Runner::Ok) << err_.str();
    }
    Overlay watchOverlay() {
        Overlay o;
        if (keptRoundsOffered()) addWatchActions(o, prefs(), [this](const char* key) { asked_ = key; });
        return o;
    }
    // Clicks the centre of the overlay action labelled `label` through the pointer router.
    bool click(const Overlay& o, const std::string& label) {
        drawer_.draw(target_.canvas(), &o);
        for (float y = 0; y < 640; y += 4)
            for (float x = 0; x < 360; x += 4) {
                Hit h = drawer_.pick(x, y);
                if (h.kind != HitKind::Action || o.actions[size_t(h.index)].label != label) continue;
                router_.down(drawer_, x + 8, y + 8);
                router_.up(drawer_, x + 8, y + 8);
                return true;
            }
        return false;
    }

    std::ostringstream out_, err_;
    SoftwareTarget target_{360, 640};
    SceneDrawer drawer_;
    PointerRouter router_;
    std::unique_ptr<Play> play_;
    const char* asked_ = nullptr;
};

const char* kRound =
    "call PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 3\n"
    "call GameplayControl.TimeCountDecrease\nwait 1\n"
    "call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\n";

TEST_F(KeptRoundsTest, NothingIsOfferedBeforeARoundIsKeptNorDuringARound) {
    run("wait 1.5\n");  // the curtain lifted
    EXPECT_TRUE(keptRoundsOffered()) << "the menu is up";
    EXPECT_TRUE(watchOverlay().actions.empty()) << "no round is kept yet";
    run("call PopupMenu.StartPlay\nwait 1.5\n");
    EXPECT_FALSE(keptRoundsOffered()) << "a round is in play";
    run("call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\n");
    ASSERT_TRUE(keptRoundsOffered());
    std::vector<std::string> labels;
    for (const auto& a : watchOverlay().actions) labels.push_back(a.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"watch best round", "watch last round"}));
}

TEST_F(KeptRoundsTest, WatchingAKeptRoundPlaysItAndLeavingLeavesTheStoreAsItWas) {
    run("wait 0.5\n");
    run(kRound);
    std::optional<Replay> kept;
    std::string why;
    ASSERT_TRUE((kept = keptRound(prefs(), kLastRoundKey, why))) << why;
    std::string before = entriesText(prefs());
    ASSERT_NE(before.find("Data="), std::string::npos);

    ASSERT_TRUE(click(watchOverlay(), "watch last round"));
    ASSERT_STREQ(asked_, kLastRoundKey);
    ASSERT_TRUE(play_->watchKept(asked_, why)) << why;
    EXPECT_TRUE(play_->watchingKept());
    EXPECT_TRUE(play_->runner().watching());
    // The whole round at 4x: it ends where it was recorded to end, on the same state.
    play_->loop().setSpeed(4);
    for (int i = 0; i < 2000 && !play_->loop().watchOver(); ++i) play_->loop().advance(kTickSeconds);
    EXPECT_TRUE(play_->loop().watchOver());
    EXPECT_EQ(play_->loop().ticks(), kept->header.frames);
    EXPECT_EQ(tu::midend::stateHash(), kept->header.hash) << "the watched round came to the recorded state";
    EXPECT_EQ(entriesText(prefs()).find("replay."), std::string::npos) << "the watched round has a store of its own";

    play_->leaveWatch();
    EXPECT_FALSE(play_->watchingKept());
    EXPECT_FALSE(play_->runner().watching());
    EXPECT_EQ(entriesText(prefs()), before) << "watching wrote nothing to the player's store";
    run("wait 1.5\n");  // the curtain lifted
    EXPECT_TRUE(keptRoundsOffered()) << "back at the menu";
    EXPECT_EQ(entriesText(prefs()), before);
}

TEST_F(KeptRoundsTest, AKeptRoundThatDoesNotReadIsRefusedAndTheGameGoesOn) {
    run("wait 0.5\n");
    run(kRound);
    prefs().setString(kLastRoundKey, "not a record");
    std::string why;
    EXPECT_FALSE(play_->watchKept(kLastRoundKey, why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(play_->watchingKept());
    EXPECT_FALSE(play_->runner().watching());
    run("wait 0.2\n");
    EXPECT_TRUE(keptRoundsOffered());
}

// Quitting in a round and starting again: the round comes back on the same state, paused, and its record goes on,
// so the round played to its end after the resume verifies as one round.
TEST_F(KeptRoundsTest, ARoundInterruptedByQuittingComesBackWhereItWasAndItsRecordGoesOn) {
    run("wait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\n"
        "wait 16\ncall GameplayControl.next_button_pressed\nwait 2.3\n");
    ASSERT_TRUE(play_->runner().session().roundView().inRound);
    uint64_t atQuit = tu::midend::stateHash();
    int32_t score = play_->runner().session().roundView().score;
    play_->keepInterrupted();
    play_->stop();  // the game closes; the store stays installed, as it stays on the disk
    std::string why;
    std::optional<Replay> kept = keptRound(prefs(), kLastRoundKey, why);
    ASSERT_TRUE(kept) << why;
    EXPECT_EQ(kept->header.end, ReplayEnd::Interrupted);
    // Things the round changed are in the store at the quit: the resume must not count them twice.
    std::string storeAtQuit = entriesText(prefs());

    ASSERT_TRUE(play_->resume(why)) << why;
    EXPECT_FALSE(play_->runner().watching());
    EXPECT_EQ(tu::midend::stateHash(), atQuit) << "the resumed round is the one that was interrupted";
    EXPECT_EQ(play_->runner().session().roundView().score, score);
    EXPECT_EQ(entriesText(prefs()), storeAtQuit);
    play_->loop().back();
    play_->loop().advance(kTickSeconds);
    EXPECT_EQ(GameManager::state, GameState::PAUSING) << "it comes back paused";

    run("call PopupPause.Continue\nwait 1\npress 0.5 -3.5\nrelease\nwait 1\ncall GameplayControl.Pause\nwait 1\ncall "
        "PopupPause.GotoMenu\nwait 2\n");
    std::optional<Replay> whole = keptRound(prefs(), kLastRoundKey, why);
    ASSERT_TRUE(whole) << why;
    EXPECT_EQ(whole->header.end, ReplayEnd::Home);
    EXPECT_GT(whole->header.frames, kept->header.frames);
    play_->stop();  // one session at a time: the verifier's own
    sim::Verdict v = sim::verifyReplay(*whole);
    EXPECT_TRUE(v.valid) << v.reason;
    EXPECT_EQ(v.hash, whole->header.hash) << "the record before and after the resume is one round";
}

// The resumed round's replayed part ran on the record's answers; once it goes on live, signing in is answered by
// the game services installed again, and the menu's sign-in control must follow them.
TEST_F(KeptRoundsTest, SigningInAfterAResumedRoundReachesTheSignInControl) {
    run("wait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\n");
    ASSERT_TRUE(play_->runner().session().roundView().inRound);
    play_->keepInterrupted();
    play_->stop();
    std::string why;
    ASSERT_TRUE(play_->resume(why)) << why;
    run("call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\nsignin answer true\n"
        "call CloudServicesScript.play_services_register_pressed\nwait 0.5\n");
    EXPECT_EQ(prefs().getInt("PLAY_SERVICES_REGISTERED", 0), 1) << "the sign-in was answered, and kept";
    ASSERT_TRUE(CloudServicesScript::instance);
    EXPECT_TRUE(CloudServicesScript::instance->isPlayServicesRegistered) << "the menu shows the player signed in";
}

TEST_F(KeptRoundsTest, ARoundPlayedToItsEndIsNotResumedAndTheStoreStaysAsItWas) {
    run("wait 0.5\n");
    run(kRound);
    play_->stop();
    std::string before = entriesText(prefs()), why;
    EXPECT_FALSE(play_->resume(why));
    EXPECT_FALSE(play_->started());
    EXPECT_EQ(entriesText(prefs()), before);
}

TEST_F(KeptRoundsTest, AnInterruptedRecordThatDepartsFromTheGameLeavesTheStoreAsAtTheQuit) {
    run("wait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 1\n");
    play_->keepInterrupted();
    play_->stop();
    std::string why;
    std::optional<Replay> kept = keptRound(prefs(), kLastRoundKey, why);
    ASSERT_TRUE(kept) << why;
    // The same record with a round start the game does not have: the round does not replay to where it was.
    kept->header.carry.set("round.start", 9);
    keepRound(prefs(), *kept);
    std::string before = entriesText(prefs());
    EXPECT_FALSE(play_->resume(why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(entriesText(prefs()), before);
}

}  // namespace
}  // namespace tu::draw
