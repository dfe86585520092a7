// PopupLose: the opening steps in their order, the one-time rate-us panel, new round and home behind the
// curtain, doubled coins after a rewarded video, and score submission with or without a sign-in first.
#include "screens/popup_lose.h"

#include <algorithm>
#include <memory>
#include <string>

#include "board/gameplay_control.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "services/ads_manager.h"
#include "services/cloud_services_script.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "shell/round_start.h"

namespace {
constexpr float kRateCallDelay = 1.0f;  // seconds of game time after the first start

int32_t roundScore() { return GameplayControl::instance ? GameplayControl::instance->Score() : 0; }
bool registered() { return CloudServicesScript::instance && CloudServicesScript::instance->isPlayServicesRegistered; }
void submit(int32_t score) {
    if (CloudServicesScript::instance) CloudServicesScript::instance->SubmitScore(score);
}
void setText(const tu::Handle<tu::Text>& h, const std::string& s) {
    if (tu::Text* t = h.get()) t->text = s;
}
void setActive(const tu::Handle<tu::Object>& h, bool on) {
    if (tu::Object* o = h.get()) o->setActive(on);
}
}  // namespace

void PopupLose::Start() {
    instance = this;
    if (tu::prefs().getInt("first") != 0) return;
    tu::rt().invoke(this, "RateCall", kRateCallDelay, [this] { RateCall(); });
    tu::prefs().setInt("first", 1);
}

void PopupLose::OnDestroy() {
    if (instance == this) instance = nullptr;
    while (!signInSubscriptions.empty()) {
        tu::gameServices().unsubscribeSignedInChanged(signInSubscriptions.back());
        signInSubscriptions.pop_back();
    }
}

void PopupLose::RateCall() {
    setActive(RateUsPanel, true);
    if (!registered()) setActive(joinLeaderboardButton, true);
}

void PopupLose::OnEnable() {
    canTap = true;
    setActive(coin2XButton, AdsManager::instance && AdsManager::instance->isRewardedVideoReady());
    GameplayControl* gc = GameplayControl::instance;
    if (gc) gc->ClearLevel();
    if (AudioManager::instance) AudioManager::instance->PlaySound("DEATH");
    int32_t score = roundScore();
    setText(tScore, std::to_string(score));
    DataSaveModule& saved = GameManager::dataSave;
    if (score > saved.bestScore) saved.bestScore = score;
    if (gc && gc->levelMax > saved.levelMax) saved.levelMax = gc->levelMax;
    setText(tBest, std::to_string(saved.bestScore));
    setText(tCoin, std::to_string(gc ? gc->currentCoin : 0));
    GameManager::SaveData();
    if (gc) gc->AfterEnable();
    GameManager::HidePopup(PopupName::POPUP_MENU);
    SaveScore();
}

void PopupLose::OnDisable() {
    setActive(joinLeaderboardButton, false);
    canTap = true;
}

void PopupLose::Play() {
    FadeScreen::startCurtain(
        *this, canTap,
        [] {
            if (FreshRound::defer(RoundStart::LoseCurtain)) return;
            GameManager::HidePopup(PopupName::POPUP_LOSE);
            GameManager::OpenWindow(WindowName::WINDOW_GAME);
            if (GameplayControl::instance) GameplayControl::instance->StartNewGame();
        },
        [this] { canTap = true; });
}

void PopupLose::Home() {
    // Taps are allowed again as soon as the menu is back (not after the fade-out); the state is left as it is.
    FadeScreen::startCurtain(*this, canTap, [this] {
        tu::logLine("Go to menu");
        GameManager::HidePopup(PopupName::POPUP_LOSE);
        GameManager::ShowPopup(PopupName::POPUP_MENU);
        canTap = true;
    });
}

void PopupLose::CoinReward() {
    AdsManager* ads = AdsManager::instance;
    if (!ads || !canTap) return;  // a new round or the menu is on its way behind the curtain
    ads->isForBomb = false;
    ads->ShowRewardedVideo();
}

void PopupLose::AfterRewardAd() {
    setActive(coin2XButton, false);
    GameplayControl* gc = GameplayControl::instance;
    int32_t coins = gc ? gc->currentCoin : 0;
    // The round's coins were added one by one while collected; this adds them once more.
    GameManager::dataSave.totalCoins = addSaturated(GameManager::dataSave.totalCoins, coins);
    setText(tCoin, std::to_string(2 * int64_t(coins)));
    GameManager::SaveData();
    if (gc) gc->AfterEnable();
    // A reward that comes after the popup has gone (to the menu, say) pays its coins but leaves the screens be.
    if (isActiveAndEnabled()) GameManager::HidePopup(PopupName::POPUP_MENU);
}

void PopupLose::SaveScore() {
    if (registered()) submit(roundScore());
}

void PopupLose::SaveScoreButton() {
    // Each press is its own subscription, answered once by the sign-in change that follows it: the handler
    // unsubscribes its own id, so two presses submit twice on the next change, not once.
    tu::Handle<PopupLose> self(this);
    auto id = std::make_shared<int>(0);
    *id = tu::gameServices().subscribeSignedInChanged([self, id](bool signedIn) {
        if (PopupLose* p = self.get()) p->answerSignIn(*id, signedIn);
    });
    signInSubscriptions.push_back(*id);
    if (registered()) {
        submit(roundScore());
        return;  // the subscription stays: the next sign-in change submits once more
    }
    tu::gameServices().initialise(true, true, true);
}

void PopupLose::SignedInChanged(bool signedIn) {
    if (signInSubscriptions.empty()) {
        submit(roundScore());
        return;
    }
    answerSignIn(signInSubscriptions.front(), signedIn);
}

void PopupLose::answerSignIn(int id, bool) {
    submit(roundScore());
    unsubscribe(id);
}

void PopupLose::unsubscribe(int id) {
    signInSubscriptions.erase(std::remove(signInSubscriptions.begin(), signInSubscriptions.end(), id),
                              signInSubscriptions.end());
    tu::gameServices().unsubscribeSignedInChanged(id);
}

void PopupLose::Mail() { tu::logLine("Mail"); }
void PopupLose::NoAds() { tu::logLine("No Ads"); }
void PopupLose::Rank() { tu::logLine("Rank "); }
void PopupLose::Share() { tu::logLine("Share"); }

void PopupLose::inspect(tu::Inspector& in) {
    in.text("tScore", tScore.get());
    in.text("tBest", tBest.get());
    in.text("tCoin", tCoin.get());
    in.object("coin2XButton", coin2XButton.get());
    in.object("RateUsPanel", RateUsPanel.get());
    in.object("joinLeaderboardButton", joinLeaderboardButton.get());
    in.field("canTap", canTap);
    in.op("Play", [this] { Play(); });
    in.op("Home", [this] { Home(); });
    in.op("CoinReward", [this] { CoinReward(); });
    in.op("Mail", [this] { Mail(); });
    in.op("NoAds", [this] { NoAds(); });
    in.op("Rank", [this] { Rank(); });
    in.op("Share", [this] { Share(); });
    in.op("SaveScore", [this] { SaveScore(); });
    in.op("SaveScoreButton", [this] { SaveScoreButton(); });
    in.op("AfterRewardAd", [this] { AfterRewardAd(); });
    in.opInt("SignedInChanged", [this](int v) { SignedInChanged(v != 0); });
    in.op("RateCall", [this] { RateCall(); });
}
