// The game's state as the front ends may ask for it: menus and popups shown, the curtain, the round and its board.
#include "frontends/midend/questions.h"

#include "board/gameplay_control.h"
#include "platform/session.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "tutorial/tutorial_manager.h"

namespace tu::midend {

namespace {
bool shown(Component* c) { return c && c->gameObject() && c->gameObject()->activeInHierarchy(); }
bool shown(Object* o) { return o && o->activeInHierarchy(); }
}  // namespace

int mainSceneIndex() { return scenes::kMainSceneIndex; }

bool losePopupShown() { return shown(PopupLose::instance); }

bool curtainDown() { return FadeScreen::instance && FadeScreen::instance->alpha() > 0.5f; }

bool keptRoundsOffered() {
    if (curtainDown()) return false;
    if (losePopupShown()) return true;
    // The menu after a lost round keeps the state the loss left (LOSE, or CONTINUE once the offer closed): what
    // counts is that no round is in play. Not over the menu's wheel or settings panel: their own controls are what
    // the player sees there.
    Session* session = Session::current();
    bool inRound = session ? session->roundView().inRound : GameManager::state != GameState::MENU;
    PopupMenu* m = PopupMenu::instance;
    bool panel = m && (shown(m->WheelPanel.get()) || shown(m->SettingPanel.get()));
    return !inRound && shown(m) && !panel;
}

bool resumedRoundWantsPause() {
    return GameManager::state == GameState::PLAYING || GameManager::state == GameState::Delay;
}

bool hasBoard() { return GameplayControl::instance != nullptr; }

int32_t roundScore() { return GameplayControl::instance ? GameplayControl::instance->Score() : 0; }

Object* heldBlock() {
    if (GameplayControl* gc = GameplayControl::instance; gc && gc->blockSelected)
        return gc->blockSelected->gameObject();
    if (TutorialManager* tm = TutorialManager::instance; tm && tm->blockSelected)
        return tm->blockSelected->gameObject();
    return nullptr;
}

std::vector<Object*> dangerObjects() {
    std::vector<Object*> warn;
    GameplayControl* gc = GameplayControl::instance;
    GameState s = GameManager::state;
    if (!gc || (s != GameState::PLAYING && s != GameState::Delay && s != GameState::MyState)) return warn;
    int32_t top = gc->boardH - 1;
    for (int32_t x = 0; x < gc->boardW && size_t(x) < gc->Cells.size(); ++x) {
        if (top < 0 || size_t(top) >= gc->Cells[size_t(x)].size()) continue;
        Cell* c = gc->Cells[size_t(x)][size_t(top)].get();
        Block* b = c ? c->block.get() : nullptr;
        if (b) warn.push_back(b->gameObject());
    }
    if (!warn.empty())
        if (Button* next = gc->nextButton.get()) warn.push_back(next->gameObject());
    return warn;
}

}  // namespace tu::midend
