// The menu after a lost round: whichever way the round was lost (the continue offer declined or run out, or no
// offer), HOME on the lose popup leaves no round in play, so the kept rounds are offered and a replay may start.
#include <gtest/gtest.h>

#include <sstream>

#include "frontends/midend/kept_rounds.h"
#include "frontends/midend/questions.h"
#include "platform/prefs.h"
#include "platform/replay_store.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace tu::draw {
namespace {

using midend::addWatchActions;
using midend::keptRoundsOffered;
using midend::Play;

// Each test drives one Play, whose factory makes a Runner on every call. The runners write to out_
// and err_, so play_ is declared after them and is destroyed first.
class MenuAfterLoss : public ::testing::Test {
protected:
    void SetUp() override {
        auto store = std::make_unique<MemoryPrefStore>();
        store->setInt("Tut", 1);
        setPrefs(std::move(store));
        play_ = std::make_unique<Play>(
            [this](std::optional<Replay> watch, std::unique_ptr<PrefStore> store, bool resume) {
                tu::midend::Runner::Config cfg;
                cfg.seed = 7;
                cfg.watch = std::move(watch);
                cfg.resume = resume;
                // prefs() is looked up when a round ends, not when the runner is made, so the
                // round lands in whichever store is current at that moment.
                cfg.roundEnded = [](const Replay& r) { keepRound(prefs(), r); };
                if (store) {
                    // Capturing the unique_ptr itself would make the lambda uncopyable; the
                    // shared_ptr around it avoids that. The store is moved out on the first call,
                    // so a second call would return a null pointer.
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
    // A failed ASSERT returns from this helper only, and the calling test goes on with its next
    // line.
    void run(const std::string& script) {
        std::istringstream in(script);
        ASSERT_EQ(play_->runner().run(in), tu::midend::Runner::Ok) << err_.str();
    }
    bool inRound() { return play_->runner().session().roundView().inRound; }

    std::ostringstream out_, err_;
    PointerRouter router_;
    std::unique_ptr<Play> play_;
};

TEST_F(MenuAfterLoss, HomeFromTheLosePopupLeavesNoRoundInPlay) {
    enum Way { Declined, RanOut, NoOffer };
    struct Case {
        Way way;
        const char* ads;     // the rewarded videos' availability at the loss
        const char* answer;  // what the player does with the continue offer
        GameState atLoss;
    };
    const Case cases[] = {
        {Declined, "ready", "call PopupContinue.NoThank\n", GameState::CONTINUE},
        {RanOut, "ready", "wait 6\n", GameState::CONTINUE},
        {NoOffer, "none", "", GameState::LOSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "way " << c.way);
        // Each case gets a new store and a new Play, so a round kept by one way of losing can't
        // satisfy the checks of the next.
        TearDown();
        SetUp();
        // A round kept to watch: played and left by HOME.
        run("wait 0.5\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\ndrag 0.5 0.5 0.3\nrelease\nwait 2\n"
            "call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 1\n");
        std::string why;
        std::optional<Replay> kept = keptRound(prefs(), kLastRoundKey, why);
        ASSERT_TRUE(kept) << why;

        std::string s = std::string("ads rewarded ") + c.ads + "\ncall PopupMenu.StartPlay\nwait 1.5\nfixture clear\n";
        // The third number runs from 3 at the bottom row to 10 at the top, so no two blocks of the
        // column are alike.
        for (int y = 0; y < 8; ++y) s += "fixture block 0 " + std::to_string(y) + " " + std::to_string(y + 3) + "\n";
        run(s);
        // Stepping single frames stops the loop on the very frame the state is reached, so the
        // "wait 6" of RanOut starts as the offer opens. After 60 * 30 = 1800 frames it gives up
        // and the next assertion fails.
        for (int i = 0; i < 60 * 30 && GameManager::state != c.atLoss; ++i) play_->runner().frame();
        ASSERT_EQ(GameManager::state, c.atLoss);
        EXPECT_TRUE(inRound() == (c.way != NoOffer)) << "the open offer belongs to the round";
        // With NoOffer the answer is empty and the script only waits, as the lose popup is already
        // the state reached.
        run(std::string(c.answer) + "wait 1\n");
        ASSERT_TRUE(keptRoundsOffered()) << "the lose popup offers the kept rounds";
        run("call PopupLose.Home\nwait 1.5\n");

        EXPECT_FALSE(inRound()) << "the menu after the loss is no round in play";
        EXPECT_TRUE(keptRoundsOffered()) << "the menu offers the kept rounds";
        Overlay o;
        addWatchActions(o, prefs(), [](const char*) {});
        EXPECT_FALSE(o.actions.empty());
        ASSERT_TRUE(play_->watchKept(kLastRoundKey, why)) << why;
        EXPECT_TRUE(play_->runner().watching());
    }
}

}  // namespace
}  // namespace tu::draw
