// Where the web game's Back goes: closing cards, panels and popups, pausing a round, or queueing the press.
#include "frontends/web/back_router.h"

#include <cstring>
#include <vector>

#include "frontends/draw/scene_drawer.h"
#include "frontends/draw/tick_loop.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "services/local_ads.h"
#include "services/local_game_services.h"
#include "shell/game_manager.h"

namespace tu::web {

const char* const BackRouter::kCloses[] = {
    "PopupMenu.SettingClose", "PopupMenu.WheelCancell", "GameplayControl.CongratulationPanelPlay",
    "PopupPause.Continue",    "PopupContinue.NoThank",  "PopupLose.Home",
};

namespace {

// The first shown closing control, as the frame drawn last showed it.
const draw::ControlRect* firstClose(const std::vector<draw::ControlRect>& shown) {
    for (const char* name : BackRouter::kCloses)
        for (const draw::ControlRect& r : shown)
            if (r.name == name)
                return &r;
    return nullptr;
}

// Whether the control's screen takes taps now: a popup still moving in or out says no through its canTap
// flag, and a Back tapped on it then would be lost, so it waits.
bool takesTaps(const std::string& control) {
    struct CanTap : Inspector {
        bool found = false, value = true;
        void field(const char* n, bool& v) override {
            if (!found && std::strcmp(n, "canTap") == 0) {
                found = true;
                value = v;
            }
        }
    };
    std::string cls = control.substr(0, control.find('.'));
    for (Component* c : rt().components()) {
        if (!c || !c->isActiveAndEnabled() || cls != c->typeName())
            continue;
        CanTap probe;
        c->inspect(probe);
        return probe.value;
    }
    return true;
}

// A tap in the middle of the control: what the player would have pressed, behind the same guards, and
// recorded as that tap.
bool clickAt(const draw::SceneDrawer& drawer, draw::TickLoop& loop, const draw::ControlRect& r) {
    draw::Hit hit = drawer.pick(r.x + r.w / 2, r.y + r.h / 2);
    if (hit.kind != draw::HitKind::Control)
        return false;
    if (Button* b = hit.button.get()) {
        loop.control(b);
        return true;
    }
    return false;
}

}  // namespace

void BackRouter::deliver(const draw::SceneDrawer& drawer, draw::TickLoop& loop, LocalAds* ads, LocalGameServices* games) {
    if (pending_ == 0)
        return;
    if (ads && ads->card().kind != AdCardKind::None) {
        if (ads->card().closable)
            ads->close();
        --pending_;  // an advertisement that cannot be closed yet swallows Back
        return;
    }
    if (games && games->leaderboardShown()) {
        games->closeLeaderboard();
        --pending_;
        return;
    }
    std::vector<draw::ControlRect> shown = draw::shownControls(drawer.view());
    if (const draw::ControlRect* close = firstClose(shown)) {
        if (takesTaps(close->name) && clickAt(drawer, loop, *close))
            --pending_;
        return;  // otherwise kept for when the screen takes taps
    }
    if (GameManager::state == GameState::PLAYING) {
        loop.back();
        --pending_;
        return;
    }
    if (GameManager::state == GameState::MENU)
        pending_ = 0;  // nothing is open: a key press on the menu has nothing to do
}

bool BackRouter::wanted(const draw::SceneDrawer& drawer, const LocalAds* ads, const LocalGameServices* games) const {
    if (GameManager::state != GameState::MENU || pending_ > 0)
        return true;
    if ((ads && ads->card().kind != AdCardKind::None) || (games && games->leaderboardShown()))
        return true;
    return firstClose(draw::shownControls(drawer.view())) != nullptr;
}

}  // namespace tu::web
