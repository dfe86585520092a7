// The game's part of a session: its statics, reset through the session's one registry, and its view of the round.
#include "board/gameplay_control.h"
#include "platform/session.h"
#include "scenes/main_scene.h"
#include "screens/my_daily_reward.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "services/cloud_services_script.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "shell/match_time.h"
#include "shell/round_start.h"
#include "shell/simple_pool.h"
#include "tutorial/tutorial_manager.h"

namespace {

// What a new process has: no component instances, GameManager's members at their start values, empty pools.
void resetGameStatics() {
    // Only the static pointers are cleared here; no component is destroyed. Code that tests an
    // instance pointer, as roundView does, then takes its no-instance path until a new component
    // sets it.
    GameplayControl::instance = nullptr;
    AdsManager::instance = nullptr;
    AttributionManager::instance = nullptr;
    CloudServicesScript::instance = nullptr;
    AudioManager::instance = nullptr;
    MatchTime::instance = nullptr;
    FadeScreen::instance = nullptr;
    GameManager::instance = nullptr;
    TutorialManager::instance = nullptr;
    MyDailyReward::instance = nullptr;
    PopupMenu::instance = nullptr;
    PopupPause::instance = nullptr;
    PopupContinue::instance = nullptr;
    PopupLose::instance = nullptr;
    GameManager::dataSave = DataSaveModule{};
    GameManager::state = GameState::MENU;
    GameManager::heart = 0;
    GameManager::startFromLevel = 0;
    Block::ad14Time = 3;
    Block::ad19Time = 2;
    AdsManager::loadTime = 3;
    TutorialManager::afterTut = false;
    SimplePool::ClearPool();
    FreshRound::reset();
    FadeScreen::resetCurtains();
}

// The continue offer belongs to its round while it is open. Once it has closed into the lose popup the state stays
// CONTINUE (nothing changes it before the next round, not even the lose popup's HOME), and no round is in play.
bool continueOfferOpen() {
    for (tu::Component* c : tu::rt().componentsOfType("PopupContinue"))
        if (c->gameObject()->activeInHierarchy()) return true;
    return false;
}

tu::RoundView roundView() {
    tu::RoundView v;
    GameState s = GameManager::state;
    GameplayControl* gc = GameplayControl::instance;
    v.inRound =
        gc && (s == GameState::PLAYING || s == GameState::PAUSING ||
               (s == GameState::CONTINUE && continueOfferOpen()) || s == GameState::MyState || s == GameState::Delay);
    // Lost from the state on: the lose popup shows a frame after the state says so, and in between the round
    // would look left for the menu (one round's end seen twice).
    PopupLose* lose = PopupLose::instance;
    v.over = (gc && s == GameState::LOSE) || (lose && lose->gameObject()->activeInHierarchy());
    v.startLevel = GameManager::startFromLevel;
    if (!gc) return v;
    v.score = gc->Score();
    for (const auto& b : gc->listAllBlocks)
        if (Block* blk = b.get(); blk && blk->ID() >= 0 && blk->ID() < 20 && blk->ID() + 1 > v.tier)
            v.tier = blk->ID() + 1;
    return v;
}

}  // namespace

void scenes::registerSessionHooks() {
    tu::Session::registerReset(resetGameStatics);
    tu::Session::registerRoundView(roundView);
}
