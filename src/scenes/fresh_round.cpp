// The values a round's world takes over from the one before it, and the round started in a world built afresh.
#include "scenes/fresh_round.h"

#include "board/gameplay_control.h"
#include "platform/runtime.h"
#include "platform/session.h"
#include "scenes/main_scene.h"
#include "screens/popup_menu.h"
#include "services/ads_manager.h"
#include "services/cloud_services_script.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "shell/round_start.h"

namespace {
using FreshRound::kHow;

int32_t narrow(int64_t v) { return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : int32_t(v)); }

// The round started as the menu starts one (the menu hidden, the game window shown, the round dealt, the pause
// popup's switches bound in this world), whichever control asked for it; the pause popup's replay then shows its
// interstitial, and a curtain lifts from a full cover, as the control's own would have.
void startRound(RoundStart how) {
    if (PopupMenu* m = PopupMenu::instance) m->startRound(how == RoundStart::Menu);
    if (how == RoundStart::PauseReplay && AdsManager::instance) AdsManager::instance->ShowInterstitialAd();
    // The scene is built under its opening cover: a round behind a curtain sees it lift as the curtain's own would
    // have, the others start in the clear as they did in the world before.
    if (FadeScreen* f = FadeScreen::instance) {
        if (how == RoundStart::MenuCurtain || how == RoundStart::LoseCurtain) {
            f->setCover(1);
            f->fadeoutScreen();
        } else {
            f->setCover(0);
        }
    }
}
}  // namespace

namespace scenes {

// The values that outlive a round and are not in the store: the menu's start level, what the ads and game
// services controllers were told last, whether the scene's first timeline cycle ran.
void carryRound(tu::Carry& c) {
    CloudServicesScript::ClaimRound();  // before the carried values and the record are taken
    c.set("startFromLevel", GameManager::startFromLevel);
    if (AdsManager* a = AdsManager::instance) {
        c.set("showingAd", a->showingAd);
        c.set("isForBomb", a->isForBomb);
    }
    if (CloudServicesScript* s = CloudServicesScript::instance) c.set("dailyNext", s->dailyNext);
    if (GameplayControl* gc = GameplayControl::instance) c.set("coinStart", gc->coinStart);
}

bool buildFreshRound(std::string& why) {
    const tu::Carry& c = tu::Session::current() ? tu::Session::current()->carry() : tu::Carry{};
    int64_t how = c.get(kHow);
    if (how < int64_t(RoundStart::Menu) || how > int64_t(RoundStart::PauseReplay))
        return why = "a round started in a way the game does not have", false;
    FreshRound::markBuilt();
    registerScenes();
    tu::rt().loadSceneNow(kMainSceneIndex);
    if (tu::rt().sceneIndex() != kMainSceneIndex) return why = "the main scene is not available", false;
    tu::rt().startNow();  // the board is built as in the first world before its round
    if (AdsManager* a = AdsManager::instance) {
        a->showingAd = c.get("showingAd") != 0;
        a->isForBomb = c.get("isForBomb") != 0;
    }
    // The day's round is asked for by the menu's daily control, which a game with no shared board does not show.
    const bool dailyNext = c.get("dailyNext") != 0;
    if (dailyNext && !(PopupMenu::instance && PopupMenu::instance->offersDaily()))
        return why = "a daily round on a game with no shared board", false;
    if (CloudServicesScript* s = CloudServicesScript::instance) s->dailyNext = dailyNext;
    if (GameplayControl* gc = GameplayControl::instance) gc->coinStart = c.get("coinStart") != 0;
    // The start level as the menu chose it: one of its choices that the saved record allows, or none (a record's
    // carried values are the player's to edit, and no other level may be dealt from).
    if (PopupMenu* m = PopupMenu::instance) m->showOpened(narrow(c.get("startFromLevel")));
    FreshRound::setStarting(true);
    startRound(RoundStart(how));
    FreshRound::setStarting(false);
    return true;
}

}  // namespace scenes
