// Fade, match timer and RotateSample: the fade's delay, its length, its standstill at time scale 0 and one fade
// taking over from another; a popup's taps back only from its latest curtain; the match count in whole seconds,
// a pause adding nothing, focus loss and regain; the rotation rate in game time.
#include <gtest/gtest.h>

#include "screens/scene_fixture.h"
#include "shell/fade_screen.h"
#include "shell/match_time.h"
#include "shell/rotate_sample.h"

namespace {

class FadeScene : public testing_scene::MainScene {
protected:
    FadeScreen& fade() { return *FadeScreen::instance; }
    // The menu lifts the start-up curtain itself; tests start from a transparent cover.
    void SetUp() override {
        GameSceneTest::SetUp();
        ASSERT_NE(FadeScreen::instance, nullptr);
        ASSERT_TRUE(waitUntil([this] { return fade().alpha() == 0.f; }, 2.0));
    }
};

TEST_F(FadeScene, TheMenuLiftsTheCurtainAfterHalfASecond) {
    // A fresh load: the cover starts opaque and stays so for the menu's 0.5 s delay.
    tu::rt().loadSceneNow(scenes::kMainSceneIndex);
    frame();
    wait(0.45);
    EXPECT_EQ(fade().alpha(), 1.f);
    wait(0.1 + fade().fadeTime);
    EXPECT_EQ(fade().alpha(), 0.f);
}

TEST_F(FadeScene, AFadeIsOverWithinFadeTimeAndWaitsItsDelay) {
    ASSERT_GT(fade().fadeTime, 0.f);
    ASSERT_LE(fade().fadeTime, 0.4f);
    fade().fadeinScreen();
    frames(2);  // the routine takes its starting alpha at the end of the first frame, moves from the second
    float first = fade().alpha();
    EXPECT_GT(first, 0.f);
    EXPECT_LT(first, 1.f);
    wait(fade().fadeTime);
    EXPECT_EQ(fade().alpha(), 1.f);

    fade().fadeoutScreen(0.5f);
    wait(0.49);
    EXPECT_EQ(fade().alpha(), 1.f) << "the delay keeps the cover as it is";
    wait(0.02 + fade().fadeTime + 1.0 / 60);
    EXPECT_EQ(fade().alpha(), 0.f);
}

TEST_F(FadeScene, AnAlmostOpaqueCoverSnapsAtTheEndOfTheNextFrame) {
    fade().gameObject()->get<tu::Image>()->color.a = 0.96f;
    fade().fadeinScreen();
    EXPECT_EQ(fade().alpha(), 0.96f);
    frame();
    EXPECT_EQ(fade().alpha(), 1.f);
}

TEST_F(FadeScene, AtTimeScaleZeroAFadeStandsStill) {
    fade().fadeinScreen();
    frames(3);
    float reached = fade().alpha();
    ASSERT_GT(reached, 0.f);
    ASSERT_LT(reached, 1.f);
    tu::rt().timeScale = 0;
    wait(2.0);
    EXPECT_EQ(fade().alpha(), reached);
    tu::rt().timeScale = 1;
    wait(fade().fadeTime);
    EXPECT_EQ(fade().alpha(), 1.f);
}

TEST_F(FadeScene, AFadeOutTakesOverFromTheAlphaTheFadeInReached) {
    fade().fadeinScreen();
    frames(4);
    float reached = fade().alpha();
    ASSERT_GT(reached, 0.f);
    ASSERT_LT(reached, 0.95f);
    fade().fadeoutScreen();
    float last = reached;
    for (int i = 0; i < 30; ++i) {
        frame();
        EXPECT_LE(fade().alpha(), last) << "the stopped fade-in no longer raises the cover";
        last = fade().alpha();
    }
    EXPECT_EQ(fade().alpha(), 0.f);
}

TEST_F(FadeScene, TheCurtainSwitchesBehindTheOpaqueCover) {
    // The popups' curtain: the switch happens when the cover is fully opaque, taps return a fadeTime after the
    // fade-out started; one choice at a time; a popup hidden before the switch does not leave the cover up.
    struct Probe : tu::Component {
        TU_COMPONENT(Probe)
        bool canTap = true;
        float alphaAtSwitch = -1;
        double switchedAt = -1, doneAt = -1;
        int switches = 0;
        bool start() {
            return FadeScreen::startCurtain(
                *this, canTap,
                [this] {
                    alphaAtSwitch = FadeScreen::instance->alpha();
                    switchedAt = tu::rt().time();
                    ++switches;
                },
                [this] {
                    doneAt = tu::rt().time();
                    canTap = true;
                });
        }
    };
    for (bool hiddenMidway : {false, true}) {
        SCOPED_TRACE(hiddenMidway ? "the popup is hidden before the switch" : "the popup stays shown");
        auto* probe = tu::rt().createObject("Probe")->add<Probe>();
        double start = tu::rt().time();
        ASSERT_TRUE(probe->start());
        frame();
        EXPECT_FALSE(probe->start()) << "a second choice while the first runs";
        if (hiddenMidway) probe->gameObject()->setActive(false);
        wait(3 * fade().fadeTime);
        EXPECT_EQ(probe->switches, 1);
        EXPECT_EQ(probe->alphaAtSwitch, 1.f);
        EXPECT_NEAR(probe->switchedAt - start, fade().fadeTime, 1.5 / 60);
        EXPECT_NEAR(probe->doneAt - probe->switchedAt, fade().fadeTime, 1.5 / 60);
        EXPECT_EQ(fade().alpha(), 0.f);
        EXPECT_TRUE(probe->canTap);
        probe->gameObject()->setActive(false);
        EXPECT_FALSE(probe->start()) << "a popup that is not shown takes no choice";
    }
}

TEST_F(FadeScene, APopupShownAgainUnderTheLiftingCoverGetsItsTapsBackFromItsLatestCurtainOnly) {
    // A popup whose switch hides it is shown again (its taps allowed again, as a popup's OnEnable does) while the
    // cover lifts, and takes a second choice: the first curtain's end must not allow taps under the second one.
    struct Popup : tu::Component {
        TU_COMPONENT(Popup)
        bool canTap = true;
        int switches = 0, ends = 0;
        bool choose() {
            return FadeScreen::startCurtain(
                *this, canTap,
                [this] {
                    ++switches;
                    gameObject()->setActive(false);
                },
                [this] {
                    ++ends;
                    canTap = true;
                });
        }
    };
    auto* popup = tu::rt().createObject("Popup")->add<Popup>();
    ASSERT_TRUE(popup->choose());
    ASSERT_TRUE(waitUntil([popup] { return popup->switches == 1; }, 1.0));
    wait(fade().fadeTime / 2);  // the first cover is lifting
    popup->gameObject()->setActive(true);
    popup->canTap = true;
    ASSERT_TRUE(popup->choose());
    wait(0.75 * fade().fadeTime);  // the first curtain's end is past, the second has not switched yet
    EXPECT_EQ(popup->switches, 1);
    EXPECT_EQ(popup->ends, 0) << "the first curtain's end is left to the second";
    EXPECT_FALSE(popup->canTap) << "no second choice while the second curtain rises";
    popup->gameObject()->setActive(true);  // shown again before the second switch hides it
    EXPECT_FALSE(popup->choose());
    ASSERT_TRUE(waitUntil([popup] { return popup->ends == 1; }, 3 * fade().fadeTime));
    EXPECT_EQ(popup->switches, 2);
    EXPECT_TRUE(popup->canTap);
    EXPECT_EQ(fade().alpha(), 0.f);
}

class MatchScene : public testing_scene::MainScene {
protected:
    MatchTime& timer() { return *MatchTime::instance; }
};

TEST_F(MatchScene, CountsWholeSecondsOfPlayedTimeOnly) {
    ASSERT_NE(MatchTime::instance, nullptr);
    struct Case {
        const char* what;
        double playSeconds;  // game time at scale 1 in two halves around the interruption
        int interruption;    // 0 none, 1 a pause of 30 s at time scale 0, 2 focus lost for 30 s, then regained
        int32_t expected;
    } cases[] = {
        {"a round of 10.5 s", 10.5, 0, 10},
        {"a 30 s pause adds nothing", 10.5, 1, 10},
        {"focus loss and regain keep the count and go on", 10.5, 2, 10},
        {"a round just short of a second", 0.9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MatchTime::StartTime();
        wait(c.playSeconds / 2);
        if (c.interruption == 1) {
            tu::rt().timeScale = 0;
            wait(30);
            tu::rt().timeScale = 1;
        } else if (c.interruption == 2) {
            tu::rt().applicationFocus(false);
            wait(30);
            tu::rt().applicationFocus(true);
        }
        wait(c.playSeconds / 2);
        EXPECT_EQ(MatchTime::StopTime(), c.expected);
        wait(3);
        EXPECT_EQ(MatchTime::StopTime(), c.expected) << "a stopped timer keeps its count";
    }
}

TEST_F(MatchScene, ANewStartCountsFromZeroAndFocusOutsideARoundStartsNothingThatSticks) {
    MatchTime::StartTime();
    wait(5.2);
    tu::rt().applicationFocus(false);
    tu::rt().applicationFocus(true);  // counting goes on from 5, a second after the regain
    wait(2.1);
    EXPECT_EQ(MatchTime::StopTime(), 7);
    MatchTime::StartTime();
    wait(3.1);
    EXPECT_EQ(MatchTime::StopTime(), 3);
}

}  // namespace

namespace {

class ShellRotateSample : public testing_scene::MainScene {};

TEST_F(ShellRotateSample, TurnsByItsRatePerSecondOfGameTime) {
    tu::Object* o = tu::rt().createObject("Spinning");
    auto* r = o->add<RotateSample>();
    r->dir = {0, 0, 90};
    frame();  // its first frame (Start) turns it already; measure from here
    float start = o->localEuler().z;
    wait(1.0);
    EXPECT_NEAR(o->localEuler().z - start, 90.f, 0.01f) << "a quarter turn per second";
    tu::rt().timeScale = 0;
    float held = o->localEuler().z;
    wait(1.0);
    EXPECT_EQ(o->localEuler().z, held) << "still while the time scale is 0";
    tu::rt().timeScale = 1;
}

}  // namespace
