// The round's states under quick, overlapping input: power-up controls, the next-line control, the milestone
// panel, pause and its ways out, the continue offer and the lose popup pressed in random order and at random
// moments, with the state rules checked every frame. An armed power-up or an open panel keeps MyState, nothing
// plays under the opaque cover, and whatever holds the round can always be resolved.
#include <random>

#include "board/gameplay_control.h"
#include "scene_fixture.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "shell/fade_screen.h"

namespace {

using testing_scene::MainScene;

class StateRaces : public MainScene {
protected:
    GameplayControl* gc = nullptr;
    std::mt19937 rng;
    int coveredFrames = 0;  // frames in a row with the cover fully up
    std::string broken;     // the first rule found broken, with the frame it was found in

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    bool chance(double p) { return uniform(0, 1) < p; }

    bool panelOpen() const { return gc->CongratulationPanel && gc->CongratulationPanel->activeSelf(); }

    void check() {
        if (!broken.empty()) return;
        GameState s = GameManager::state;
        auto fail = [&](const std::string& what) {
            broken = what + " (frame " + std::to_string(tu::rt().frameCount()) + ")";
        };
        if ((gc->bomb || gc->booast) && s != GameState::MyState) fail("an armed power-up outside MyState");
        if (panelOpen() && (s == GameState::PLAYING || s == GameState::Delay))
            fail("the panel open while the round plays");
        coveredFrames = FadeScreen::instance && FadeScreen::instance->alpha() >= 0.999f ? coveredFrames + 1 : 0;
        if (coveredFrames > 90) fail("the cover stayed up for 1.5 s");
        if (gc->timelineCycles() > 1) fail("two timeline cycles");
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            frame();
            check();
        }
    }

    void tapBlock() {
        if (gc->listAllBlocks.empty()) return;
        Block* b =
            gc->listAllBlocks[size_t(uniform(0, double(gc->listAllBlocks.size()))) % gc->listAllBlocks.size()].get();
        if (!b) return;
        tu::Vec3 p = b->gameObject()->position();
        press(p.x, p.y);
        check();
        for (int i = 0, n = int(uniform(1, 20)); i < n; ++i) {
            hold(p.x, p.y);
            check();
        }
        release();
        check();
    }
    // The board filling up to the top row, so that the next line loses the round.
    void topRowBlock() {
        if (GameManager::state != GameState::PLAYING) return;
        int x = int(uniform(0, 6));
        gc->fixtureBlock(x, 7, int(uniform(0, 19)), false);
    }

    // One random thing a player (or the services answering) could do now.
    void act() {
        PopupPause* pause = PopupPause::instance;
        PopupLose* lose = PopupLose::instance;
        PopupContinue* offer = PopupContinue::instance;
        PopupMenu* menu = PopupMenu::instance;
        switch (int(uniform(0, 17))) {
            case 0:
                gc->BombCountDecrease();
                break;
            case 1:
                gc->TimeCountDecrease();
                break;
            case 2:
                gc->ScessorsCountDecrease();
                break;
            case 3:
                gc->filled = std::max(gc->filled, 5.f);
                gc->StarClick();
                break;
            case 4:
                if (gc->nextButton && gc->nextButton->interactable) gc->next_button_pressed();
                break;
            case 5:  // a merge into tier 14 opens the panel while the round plays or is about to raise a line
                if (GameManager::state == GameState::PLAYING || GameManager::state == GameState::Delay)
                    gc->CongratulationPanelActive(14);
                break;
            case 6:
                if (panelOpen()) gc->CongratulationPanelPlay();
                break;
            case 7:
                tapBlock();
                break;
            case 8:
                back();
                check();
                break;
            case 9:
                if (pause && popupShown(PopupName::POPUP_PAUSE)) chance(0.5) ? pause->Continue() : pause->GotoMenu();
                break;
            case 10:
                if (pause && popupShown(PopupName::POPUP_PAUSE)) pause->Replay();
                break;
            case 11:
                if (lose && popupShown(PopupName::POPUP_LOSE)) chance(0.5) ? lose->Play() : lose->Home();
                break;
            case 12:
                if (lose && popupShown(PopupName::POPUP_LOSE))
                    chance(0.5) ? lose->CoinReward() : lose->SaveScoreButton();
                break;
            case 13:
                if (offer && popupShown(PopupName::POPUP_CONTINUE))
                    chance(0.5) ? offer->NoThank() : offer->RewardedAdBomb();
                break;
            case 14:
                if (menu && popupShown(PopupName::POPUP_MENU)) chance(0.5) ? menu->Play() : menu->StartPlay();
                break;
            case 15:
                topRowBlock();
                break;
            case 16:
                tu::scripted().setRewardedReady(chance(0.6));
                break;
        }
        step();
    }

    // Whatever holds the round now can be resolved by the player: the round plays again, or it is over.
    void resolve() {
        for (int tries = 0; tries < 20 && broken.empty(); ++tries) {
            GameState s = GameManager::state;
            if (s == GameState::PLAYING || s == GameState::LOSE || s == GameState::MENU) return;
            if (s == GameState::CONTINUE && popupShown(PopupName::POPUP_LOSE)) return;
            if (panelOpen()) gc->CongratulationPanelPlay();
            if (gc->bomb || gc->booast) tapBlock();
            if (s == GameState::PAUSING && PopupPause::instance) PopupPause::instance->Continue();
            if (s == GameState::CONTINUE && PopupContinue::instance) PopupContinue::instance->NoThank();
            step(60);
        }
        if (broken.empty()) broken = "the round stays held in state " + std::to_string(int(GameManager::state));
    }
};

TEST_F(StateRaces, RandomInputKeepsTheStateRulesAndEveryHoldResolves) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TearDown();
        SetUp();
        rng.seed(seed);
        broken.clear();
        coveredFrames = 0;
        gc = GameplayControl::instance;
        ASSERT_NE(gc, nullptr);
        GameManager::dataSave.bombCount = GameManager::dataSave.TimeCount = GameManager::dataSave.ScessorsCount = 3;
        wait(1.0);
        PopupMenu::instance->StartPlay();
        for (int i = 0; i < 150 && broken.empty(); ++i) {
            act();
            step(int(uniform(0, chance(0.2) ? 120 : 20)));
        }
        if (broken.empty()) resolve();
        EXPECT_EQ(broken, "");
    }
}

}  // namespace
