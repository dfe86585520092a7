// The one Back/Escape table of the front ends: which open screen Back closes first, and how.
#include "frontends/midend/back_table.h"

#include <cstring>
#include <string>

#include "board/gameplay_control.h"
#include "platform/object.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "services/local_ads.h"
#include "services/local_game_services.h"
#include "services/server_game_services.h"
#include "shell/game_manager.h"

namespace tu::midend {

namespace {

// A null object counts as closed, so the panel tests below can hand over a handle's raw pointer
// unchecked.
bool shownInHierarchy(Object* o) { return o && o->activeInHierarchy(); }

bool settingsOpen() { return PopupMenu::instance && shownInHierarchy(PopupMenu::instance->SettingPanel.get()); }
bool wheelOpen() { return PopupMenu::instance && shownInHierarchy(PopupMenu::instance->WheelPanel.get()); }
bool milestoneOpen() {
    return GameplayControl::instance && shownInHierarchy(GameplayControl::instance->CongratulationPanel.get());
}
// An enabled popup is not enough: the state must be PAUSING too. With the popup still enabled but
// the state already PLAYING, this row is passed over and backStep goes on to the round itself.
bool pauseOpen() {
    return PopupPause::instance && PopupPause::instance->isActiveAndEnabled() &&
           GameManager::state == GameState::PAUSING;
}
bool continueOpen() { return PopupContinue::instance && PopupContinue::instance->isActiveAndEnabled(); }
bool loseOpen() { return PopupLose::instance && PopupLose::instance->isActiveAndEnabled(); }

// The scene's screens Back closes, the first open one wins: the menu's panels over everything, the milestone
// panel over the round, then the round's popups (pause resumes, continue declines, lose goes home).
struct SceneRow {
    bool (*open)();
    const char* control;
};
// Row order is the priority. The part of each name before the dot must equal the component's
// typeName, since backControlReady searches by it, and the whole name must match a drawn control
// for the tap to land.
const SceneRow kBackTable[] = {
    {settingsOpen, "PopupMenu.SettingClose"},
    {wheelOpen, "PopupMenu.WheelCancell"},
    {milestoneOpen, "GameplayControl.CongratulationPanelPlay"},
    {pauseOpen, "PopupPause.Continue"},
    {continueOpen, "PopupContinue.NoThank"},
    {loseOpen, "PopupLose.Home"},
};

bool cardShown(const BackScreens& s) { return s.ads && s.ads->card().kind != AdCardKind::None; }

}  // namespace

// The pointer returned is to a string literal in the table, so a BackStep can hold it without
// owning it.
const char* backWouldClose() {
    for (const SceneRow& row : kBackTable)
        if (row.open()) return row.control;
    return nullptr;
}

bool inRound() { return GameManager::state == GameState::PLAYING; }

bool onMenu() { return GameManager::state == GameState::MENU; }

// The order of the tests is the precedence, one step per press. On the web, a closable card over
// the settings panel gives CloseCard first; once the card is gone, the next press gives Control
// with PopupMenu.SettingClose.
BackStep backStep(Front front, const BackScreens& s) {
    if (s.watching) return {s.watchingKept || front == Front::Web ? BackDo::LeaveReplay : BackDo::CloseGame};
    if (cardShown(s)) {
        // A phone's Back closes a card whose close control is live; the desktop leaves that to the control.
        bool closes = front == Front::Web && s.ads->card().closable;
        return {closes ? BackDo::CloseCard : BackDo::SwallowCard};
    }
    if (s.localBoard && s.localBoard->leaderboardShown()) return {BackDo::CloseLocalBoard};
    if (s.serverBoard && s.serverBoard->leaderboardShown()) return {BackDo::CloseServerBoard};
    if (const char* close = backWouldClose()) return {BackDo::Control, close};
    if (inRound()) return {BackDo::GameBack};
    if (onMenu()) return {front == Front::Web ? BackDo::Leave : BackDo::Nothing};
    return {BackDo::Hold};
}

// The service pointers are used unchecked, so the step must come from backStep with the same
// screens: it yields these rows only after finding the pointer set.
bool applyServiceStep(const BackStep& step, const BackScreens& s) {
    switch (step.what) {
        case BackDo::CloseCard:
            s.ads->close();
            return true;
        // Nothing is done, yet true is returned so that BackQueue drops the press; otherwise it
        // would stay queued and act after the card had gone.
        case BackDo::SwallowCard:
            return true;
        case BackDo::CloseLocalBoard:
            s.localBoard->closeLeaderboard();
            return true;
        case BackDo::CloseServerBoard:
            s.serverBoard->closeLeaderboard();
            return true;
        default:
            return false;
    }
}

// Reads the canTap field of the first enabled component of the control's class, e.g. PopupPause
// for PopupPause.Continue. With no such component, or no such field on it, the answer is true.
bool backControlReady(const char* control) {
    struct CanTap : Inspector {
        bool found = false, value = true;
        void field(const char* n, bool& v) override {
            if (!found && std::strcmp(n, "canTap") == 0) {
                found = true;
                value = v;
            }
        }
    };
    std::string name = control;
    std::string cls = name.substr(0, name.find('.'));
    for (Component* c : rt().components()) {
        if (!c || !c->isActiveAndEnabled() || cls != c->typeName()) continue;
        CanTap probe;
        c->inspect(probe);
        return probe.value;
    }
    return true;
}

// Hold counts as wanted, because a held press will still be used by the game later.
bool backWanted(Front front, const BackScreens& s) {
    BackDo d = backStep(front, s).what;
    return d != BackDo::Leave && d != BackDo::Nothing;
}

}  // namespace tu::midend
