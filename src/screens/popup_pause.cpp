// PopupPause: back to the round, a new round at once, or back to the menu behind the curtain.
#include "screens/popup_pause.h"

#include <string>

#include "board/gameplay_control.h"
#include "platform/log.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "shell/match_time.h"
#include "shell/round_start.h"

namespace {
void playSound(const char* name) {
    if (AudioManager::instance) AudioManager::instance->PlaySound(name);
}
}  // namespace

void PopupPause::Awake() {
    instance = this;
    // An interstitial that closes over the paused round resumes it as the continue control does.
    AdsManager::setHandler(AdsOutcome::PausedAdClosed, *this, [this] { Continue(); });
}

void PopupPause::OnDestroy() {
    if (instance == this) instance = nullptr;
    AdsManager::dropHandler(AdsOutcome::PausedAdClosed, *this);
}

void PopupPause::OnEnable() {
    if (tu::Text* t = tScore.get())
        t->text = std::to_string(GameplayControl::instance ? GameplayControl::instance->Score() : 0);
    canTap = true;
}

// Every way out tests canTap: once the curtain to the menu has started, the popup has made its choice, and a
// round resumed or started under the rising cover would run on behind it.
void PopupPause::Continue() {
    if (!canTap) return;
    playSound("OTHER");
    tu::rt().timeScale = 1;
    tu::logLine("Continue");
    GameManager::HidePopup(PopupName::POPUP_PAUSE);
    GameManager::state = GameState::PLAYING;
}

void PopupPause::Replay() {
    if (!canTap) return;
    MatchTime::StopTime();  // the abandoned round's count is not used
    playSound("OTHER");
    tu::rt().timeScale = 1;
    if (FreshRound::defer(RoundStart::PauseReplay)) return;
    if (GameplayControl* gc = GameplayControl::instance) {
        gc->ClearLevel();
        gc->StartNewGame();
    }
    GameManager::HidePopup(PopupName::POPUP_PAUSE);
    if (AdsManager::instance) AdsManager::instance->ShowInterstitialAd();
}

void PopupPause::GotoMenu() {
    if (!canTap || !isActiveAndEnabled()) return;
    tu::rt().timeScale = 1;  // the curtain waits in game time
    if (AttributionManager::instance)
        AttributionManager::instance->customEvent(AttributionManager::PLAYER_LEAVES_MATCH);
    FadeScreen::startCurtain(
        *this, canTap,
        [] {
            playSound("OTHER");
            if (GameplayControl::instance) GameplayControl::instance->ClearLevel();
            GameManager::HidePopup(PopupName::POPUP_PAUSE);
            GameManager::state = GameState::MENU;
            GameManager::ShowPopup(PopupName::POPUP_MENU);
            GameManager::OpenWindow(WindowName::WINDOW_MENU);
        },
        [this] { canTap = true; });
}

void PopupPause::inspect(tu::Inspector& in) {
    in.text("tScore", tScore.get());
    in.field("canTap", canTap);
    in.op("Continue", [this] { Continue(); });
    in.op("Replay", [this] { Replay(); });
    in.op("GotoMenu", [this] { GotoMenu(); });
}
