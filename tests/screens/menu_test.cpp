// Main menu: first-start routing to the tutorial, banner and curtain on later starts, start-level locking,
// the in-game toggles' binding over rounds, the settings transition's tap guard, NoAds, RateUs and Play.
#include <gtest/gtest.h>

#include "board/gameplay_control.h"
#include "scene_fixture.h"
#include "screens/popup_menu.h"
#include "services/cloud_services_script.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"

namespace {

using testing_scene::MainScene;

class ScreenMenu : public MainScene {
protected:
    PopupMenu& menu() { return *PopupMenu::instance; }
    void SetUp() override {
        GameSceneTest::SetUp();
        ASSERT_NE(PopupMenu::instance, nullptr);
    }
};

class ScreenMenuFirstStart : public ScreenMenu {
protected:
    void beforeLoad() override {
        tu::prefs().deleteKey("Tut");
        // A stand-in tutorial scene, so the switch is observable whether or not the real one is linked in.
        scenes::registerScenes();
        tu::rt().registerScene(scenes::kTutorialSceneIndex, scenes::kTutorialSceneName,
                               [] { tu::rt().createObject("TutorialStandIn"); });
    }
};

TEST_F(ScreenMenuFirstStart, ATutorialNotFinishedSendsThePlayerThereAfterOneAndAHalfSeconds) {
    wait(1.4);
    EXPECT_EQ(tu::rt().sceneName(), scenes::kMainSceneName);
    ASSERT_NE(FadeScreen::instance, nullptr);
    EXPECT_EQ(FadeScreen::instance->alpha(), 1.f) << "no fade-out before the tutorial";
    wait(0.15);
    EXPECT_EQ(tu::rt().sceneName(), scenes::kTutorialSceneName);
    EXPECT_EQ(tu::scripted().bannerState(), "none") << "no banner for a first-time player";
}

TEST_F(ScreenMenu, ALaterStartAsksForTheBannerAndLiftsTheCurtain) {
    wait(3.2);
    EXPECT_EQ(tu::rt().sceneName(), scenes::kMainSceneName);
    EXPECT_EQ(FadeScreen::instance->alpha(), 0.f);
    auto calls = tu::scripted().adsCalls();
    EXPECT_EQ(count(calls, "LoadBanner"), 1);
}

TEST_F(ScreenMenu, StartLevelsUnlockWithTheSavedHighestTier) {
    ASSERT_GE(menu().listButtonSelectedObjs.size(), 3u);
    struct Case {
        int32_t levelMax;
        int id;
        int32_t startFromLevel;  // afterwards; 0 = unchanged from the start value
        int marked;              // index of the only active mark, -1 none
    } cases[] = {
        {0, 0, 0, -1},   // level 5 locked
        {10, 1, 10, 1},  // level 10 open: only the second mark
        {10, 2, 10, 1},  // level 15 locked: nothing changes
        {10, 0, 5, 0},  {19, 2, 15, 2},
    };
    GameManager::startFromLevel = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("levelMax " + std::to_string(c.levelMax) + " id " + std::to_string(c.id));
        GameManager::dataSave.levelMax = c.levelMax;
        tu::drainLog();
        menu().SelectStartFrom(c.id);
        EXPECT_TRUE(
            logged(tu::drainLog(), "lv la " + std::to_string(5 * c.id + 5) + "lvMax : " + std::to_string(c.levelMax)));
        EXPECT_EQ(GameManager::startFromLevel, c.startFromLevel);
        for (size_t i = 0; i < menu().listButtonSelectedObjs.size(); ++i)
            EXPECT_EQ(active(menu().listButtonSelectedObjs[i]), int(i) == c.marked) << "mark " << i;
    }
}

TEST_F(ScreenMenu, TwoRoundsLeaveOneListenerPerToggleThatFlipsItsSettingOnce) {
    ASSERT_TRUE(menu().pauseFXToggle && menu().pauseMusicToggle);
    AudioManager& am = *AudioManager::instance;
    am.soundClick();  // sound effects off, music on
    for (int round = 0; round < 2; ++round) {
        if (GameplayControl::instance) GameplayControl::instance->ClearLevel();  // every round starts on an empty board
        menu().StartPlay();
        frame();
        EXPECT_EQ(GameManager::state, GameState::PLAYING);
        GameManager::ShowPopup(PopupName::POPUP_MENU);  // back to the menu the short way
    }
    tu::Toggle& fx = *menu().pauseFXToggle;
    tu::Toggle& music = *menu().pauseMusicToggle;
    EXPECT_EQ(fx.listenerCount(), 1u);
    EXPECT_EQ(music.listenerCount(), 1u);
    EXPECT_TRUE(fx.isOn()) << "on = muted";
    EXPECT_FALSE(music.isOn());
    EXPECT_TRUE(am.soundOff) << "setting the toggles before binding them changed no setting";

    fx.setIsOn(false);
    EXPECT_FALSE(am.soundOff);
    EXPECT_EQ(tu::prefs().getInt("sound"), 1);
    EXPECT_EQ(menu().sound->sprite, menu().soundOn);
    music.setIsOn(true);
    EXPECT_TRUE(am.musicOff);
    EXPECT_EQ(menu().Music->sprite, menu().musicOff);
}

TEST_F(ScreenMenu, ASecondSettingsTapDuringTheTransitionDoesNothing) {
    wait(1.0);  // the start-up curtain is up
    ASSERT_TRUE(menu().SettingPanel && menu().MainMenu);
    menu().SettingOpen();
    frame();
    menu().SettingOpen();
    menu().SettingClose();
    EXPECT_FALSE(menu().tapAllowed());
    float t = FadeScreen::curtainTime();
    wait(t);
    EXPECT_TRUE(active(menu().SettingPanel));
    EXPECT_FALSE(active(menu().MainMenu));
    wait(t);
    EXPECT_TRUE(menu().tapAllowed());
    EXPECT_TRUE(active(menu().SettingPanel)) << "the refused close did not run afterwards";
    menu().SettingClose();
    wait(2 * t + 0.05);
    EXPECT_FALSE(active(menu().SettingPanel));
    EXPECT_TRUE(active(menu().MainMenu));
}

// One choice at a time: a round is not started while a settings transition runs; the transition ends as it
// should, and both the settings and the round start are usable afterwards.
TEST_F(ScreenMenu, ARoundIsNotStartedDuringASettingsTransition) {
    wait(1.0);
    menu().SettingOpen();
    frames(3);
    menu().StartPlay();
    menu().Play();
    EXPECT_TRUE(popupShown(PopupName::POPUP_MENU));
    EXPECT_EQ(GameManager::state, GameState::MENU);
    wait(2 * FadeScreen::curtainTime() + 0.05);
    EXPECT_TRUE(active(menu().SettingPanel));
    EXPECT_TRUE(menu().tapAllowed());
    EXPECT_EQ(FadeScreen::instance->alpha(), 0.f);
    menu().SettingClose();
    wait(2 * FadeScreen::curtainTime() + 0.05);
    EXPECT_FALSE(active(menu().SettingPanel));
    menu().StartPlay();
    EXPECT_FALSE(popupShown(PopupName::POPUP_MENU));
    EXPECT_EQ(GameManager::state, GameState::PLAYING);
}

TEST_F(ScreenMenu, NoAdsTwiceLeavesTheNoticeAsItWasAndPlaysTwice) {
    menu().SettingOpen();
    wait(1.0);
    ASSERT_TRUE(menu().notiOff);
    bool before = menu().notiOff->activeSelf();
    sounds();
    menu().NoAds();
    EXPECT_NE(menu().notiOff->activeSelf(), before);
    menu().NoAds();
    EXPECT_EQ(menu().notiOff->activeSelf(), before);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"OTHER", "OTHER"}));
}

TEST_F(ScreenMenu, RateUsOpensTheStorePageOfTheApplication) {
    menu().RateUs();
    EXPECT_EQ(tu::System::lastUrl(),
              "https://play.google.com/store/apps/details?id=" + tu::urlEncode(tu::System::appIdentifier()));
    EXPECT_EQ(tu::System::lastUrl().find(' '), std::string::npos);
}

TEST_F(ScreenMenu, PlayStartsTheRoundBehindTheCurtain) {
    wait(1.0);
    events();
    tu::scripted().adsCalls();
    menu().secondChanceUsed = true;
    menu().Play();
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "NEW_MATCH");
    EXPECT_FALSE(sent[0].value.has_value());
    EXPECT_EQ(count(tu::scripted().adsCalls(), "LoadInterstitial"), 1);
    float t = FadeScreen::curtainTime();
    int framesToSwitch = 0;
    while (popupShown(PopupName::POPUP_MENU) && framesToSwitch < 120) {
        EXPECT_EQ(GameManager::state, GameState::MENU) << "nothing switches before the cover is up";
        frame();
        ++framesToSwitch;
    }
    EXPECT_NEAR(framesToSwitch / 60.0, t, 1.5 / 60);
    EXPECT_EQ(FadeScreen::instance->alpha(), 1.f) << "the switch happens behind the opaque cover";
    EXPECT_FALSE(popupShown(PopupName::POPUP_MENU));
    EXPECT_TRUE(windowShown(WindowName::WINDOW_GAME));
    EXPECT_FALSE(windowShown(WindowName::WINDOW_MENU));
    EXPECT_FALSE(menu().secondChanceUsed);
    if (GameplayControl::instance) {
        EXPECT_EQ(GameManager::state, GameState::PLAYING);
    }
    wait(t + 0.05);
    EXPECT_EQ(FadeScreen::instance->alpha(), 0.f);
    EXPECT_FALSE(logged(tu::drainLog(), "Start play" + std::string(34, '_'))) << "Play writes no start line";
}

}  // namespace

namespace {

// The menu's leaderboard control signs in and opens the game-services package's own board (the controllers never
// open it; the control does), so a player can see the high scores.
TEST_F(ScreenMenu, TheLeaderboardControlSignsInAndOpensTheBoard) {
    tu::Button* control = nullptr;
    for (tu::Button* b : tu::rt().findAll<tu::Button>())
        if (b->binding == "PopupMenu.JoinLeaderboard") control = b;
    ASSERT_NE(control, nullptr);
    tu::scripted().gameServicesCalls(true);
    control->click();
    std::vector<std::string> calls = tu::scripted().gameServicesCalls(true);
    EXPECT_TRUE(contains(calls, "SignIn"));
    EXPECT_TRUE(contains(calls, "ShowLeaderboard"));
    EXPECT_LT(std::find(calls.begin(), calls.end(), "SignIn"),
              std::find(calls.begin(), calls.end(), "ShowLeaderboard"));
}

}  // namespace

namespace {

// DAILY plays the shared board's round of the day: on a game with a shared board it stands beside PLAY, the pair
// centred on the screen; on one without it is not there (nor does its operation start anything), and PLAY stands
// alone in the middle.
TEST_F(ScreenMenu, DailyStandsBesidePlayOnlyOnAGameWithASharedBoard) {
    for (bool board : {false, true}) {
        SCOPED_TRACE(board ? "a shared board" : "no shared board");
        tu::scripted().games.sharedBoard = board;
        tu::rt().loadSceneNow(scenes::kMainSceneIndex);
        wait(1.0);
        tu::Object *play = nullptr, *daily = nullptr;  // by their bindings: the lose popup has a PlayButton too
        for (tu::Button* b : tu::rt().findAll<tu::Button>()) {
            if (b->binding == "PopupMenu.Play") play = b->gameObject();
            if (b->binding == "PopupMenu.PlayDaily") daily = b->gameObject();
        }
        ASSERT_NE(play, nullptr);
        ASSERT_NE(daily, nullptr);
        EXPECT_EQ(menu().offersDaily(), board);
        EXPECT_EQ(daily->activeInHierarchy(), board);
        float left = play->position().x - play->width / 2;
        float right = board ? daily->position().x + daily->width / 2 : play->position().x + play->width / 2;
        EXPECT_NEAR(left + right, 0, 1e-4) << "the controls shown are centred";
        if (board) {
            EXPECT_LT(play->position().x + play->width / 2, daily->position().x - daily->width / 2);
        }

        events();
        menu().PlayDaily();
        EXPECT_EQ(CloudServicesScript::instance->dailyNext, board);
        EXPECT_EQ(events().size(), board ? 1u : 0u) << "a round is asked for only where there is a daily one";
        wait(FadeScreen::curtainTime() + 0.1);
        EXPECT_EQ(popupShown(PopupName::POPUP_MENU), !board);
    }
}

}  // namespace
