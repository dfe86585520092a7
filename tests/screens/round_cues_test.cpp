// The round's cues in-process: each first-time hint shows once, at its moment, one after another, and never
// again on the installation; a hint over the board leaves the blocks under it in play; the lose and continue
// popups say why the round ended; rounds with and without hints still replay to their own hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <memory>
#include <sstream>

#include "board/board_fixture.h"
#include "frontends/midend/runner.h"
#include "frontends/sim/verify.h"
#include "platform/prefs.h"
#include "platform/scripted_services.h"
#include "screens/round_cues.h"

namespace {

class CuesScene : public board_test::BoardScene {
protected:
    RoundCues* cues = nullptr;
    std::vector<std::string> appeared;  // each hint's text, as it came on show

    void SetUp() override {
        BoardScene::SetUp();
        for (tu::Object* r : tu::rt().roots())
            if (auto* c = r->get<RoundCues>()) cues = c;
        ASSERT_NE(cues, nullptr);
        afterFrame = [this, was = std::string()]() mutable {
            std::string now = hintShown() ? cues->hintText->text : "";
            if (!now.empty() && now != was) appeared.push_back(now);
            was = now;
        };
    }
    bool hintShown() const { return cues->hintText && cues->hintText->gameObject()->activeInHierarchy(); }
    const std::string& text(RoundCues::HintId id) const { return cues->hints[id].text; }
    int key(RoundCues::HintId id) const { return tu::prefs().getInt(cues->hints[id].key, -1); }

    /// Every moment a hint is for, in one round: the power-ups on offer at its start, a line rising, a block
    /// at rest in the top row (taken away again, so the round goes on), a star ready; then time for all of
    /// them to be shown, with a line from the bar on the way.
    void playEveryMoment() {
        startRound();
        wait(1.0);
        gc->next_button_pressed();
        wait(0.5);
        ASSERT_TRUE(gc->fixtureBlock(0, 7, 9, false));
        wait(0.5);
        gc->BlockDestroy(at(0, 7));  // seen; gone before the next line would end the round
        gc->StarCountIncrease(1);
        wait(20);
    }
    /// The round ends at the menu, as the pause popup's home does.
    void leaveRound() {
        gc->HomeClick();
        wait(1);
    }
};

TEST_F(CuesScene, EachHintShowsOnceAtItsMomentInTurnAndNeverAgain) {
    for (int id = 0; id < RoundCues::kHintCount; ++id)
        EXPECT_EQ(key(RoundCues::HintId(id)), -1) << "a new installation";
    playEveryMoment();
    EXPECT_EQ(appeared, (std::vector<std::string>{text(RoundCues::kPowers), text(RoundCues::kRise),
                                                  text(RoundCues::kTop), text(RoundCues::kStar)}));
    for (int id = 0; id < RoundCues::kHintCount; ++id) EXPECT_EQ(key(RoundCues::HintId(id)), 1) << id;
    EXPECT_FALSE(hintShown()) << "each goes after its time";
    EXPECT_EQ(GameManager::state, GameState::PLAYING) << "the hints held nothing up";

    leaveRound();
    appeared.clear();
    playEveryMoment();
    EXPECT_TRUE(appeared.empty()) << "a second round, every moment again, no hint";
}

// A hint waits for its moment: before the first line rises, nothing about lines is said, and a round that
// never has a block in its top row never hears of it.
TEST_F(CuesScene, AHintWaitsForItsMoment) {
    startRound();
    wait(6);
    EXPECT_EQ(appeared, std::vector<std::string>{text(RoundCues::kPowers)});
    EXPECT_EQ(key(RoundCues::kRise), -1);
    EXPECT_EQ(key(RoundCues::kTop), -1);
    gc->next_button_pressed();
    wait(1);
    EXPECT_EQ(appeared.back(), text(RoundCues::kRise));
    EXPECT_EQ(key(RoundCues::kTop), -1);
}

// The hint stands over the board but takes no press: a block under it is picked and dragged, and the pause
// popup hides it (its time runs on only in play).
TEST_F(CuesScene, AHintOverTheBoardLeavesTheBlocksUnderItInPlay) {
    emptyRound();
    tu::prefs().deleteKey(cues->hints[RoundCues::kPowers].key);
    gc->StarCountIncrease(1);  // a star ready: its hint comes at once
    Block* b = place(2, 4, 6);
    frame();
    ASSERT_TRUE(hintShown());
    tu::Vec3 hint = cues->hintText->gameObject()->parent()->position();
    ASSERT_LT(std::fabs(b->gameObject()->position().y - hint.y), 0.6f) << "the block stands under the hint";
    press(b->gameObject()->position().x, b->gameObject()->position().y);
    EXPECT_EQ(gc->blockSelected.get(), b);
    release();
    gc->Pause();
    frame();
    EXPECT_FALSE(hintShown()) << "not over the pause popup";
}

// The lose popup and, where a video can buy a second chance, the continue popup say why the round ended.
TEST_F(CuesScene, TheLoseScreensSayWhyTheRoundEnded) {
    for (bool offer : {false, true}) {
        SCOPED_TRACE(offer ? "continue popup" : "lose popup");
        reload();
        tu::scripted().setRewardedReady(offer);
        emptyRound();
        ASSERT_TRUE(gc->fixtureBlock(3, 7, 4, false));
        gc->next_button_pressed();
        frames(3);
        PopupName shown = offer ? PopupName::POPUP_CONTINUE : PopupName::POPUP_LOSE;
        ASSERT_EQ(GameManager::state, offer ? GameState::CONTINUE : GameState::LOSE);
        tu::Object* popup = nullptr;
        for (auto& p : GameManager::instance->listPopups)
            if (p.name == shown) popup = p.obj.get();
        ASSERT_TRUE(popup && popup->activeInHierarchy());
        std::vector<std::string> said;
        std::function<void(tu::Object*)> read = [&](tu::Object* o) {
            if (!o->activeInHierarchy()) return;
            if (auto* t = o->get<tu::Text>()) said.push_back(t->text);
            for (size_t i = 0; i < o->childCount(); ++i) read(o->child(i));
        };
        read(popup);
        EXPECT_NE(std::find(said.begin(), said.end(), "Block in the top row when a line came"), said.end());
    }
}

// A round's record carries the hints' keys as its player had them at the round's start, so its replay shows
// the same hints at the same frames and comes to the recorded state, whether the player had seen them or not;
// a record whose keys were changed afterwards no longer does (the hints it would show were never shown).
TEST(RoundCuesReplay, ARoundReplaysWithTheHintsItsPlayerHadSeen) {
    auto record = [](const std::string& prefs) {
        std::vector<tu::Replay> rounds;
        std::ostringstream out, err;
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::midend::Runner::Config cfg;
        cfg.roundEnded = [&](const tu::Replay& r) { rounds.push_back(r); };
        tu::midend::Runner runner(out, err, std::move(cfg));
        std::istringstream in("pref int Tut 1\n" + prefs +
                              "load main\ncall PopupMenu.StartPlay\nwait 1.5\n"
                              "wait 14\ncall GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 1\n");
        EXPECT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
        return rounds;
    };
    std::vector<tu::Replay> fresh = record(""), seen = record("pref int hintPowers 1\npref int hintRise 1\n");
    ASSERT_EQ(fresh.size(), 1u);
    ASSERT_EQ(seen.size(), 1u);
    for (const tu::Replay* r : {&fresh[0], &seen[0]}) {
        sim::Verdict v = sim::verifyReplay(*r);
        EXPECT_TRUE(v.valid) << v.reason;
        EXPECT_EQ(v.hash, r->header.hash);
    }
    EXPECT_NE(fresh[0].header.hash, seen[0].header.hash) << "the hints shown are part of the round's end state";

    tu::Replay edited = fresh[0];
    edited.header.prefs.push_back({"hintRise", true, 1, {}});
    sim::Verdict v = sim::verifyReplay(edited);
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(v.reason, "the final state differs from the recorded one");
}

}  // namespace
