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
    AdsManager::setHandler(AdsOutcome::DoubleCoins, *this, [this] { AfterRewardAd(); });
    if (tu::prefs().getInt("first") != 0) return;
    tu::rt().invoke(this, "RateCall", kRateCallDelay, [this] { RateCall(); });
    tu::prefs().setInt("first", 1);
}

void PopupLose::OnDestroy() {
    if (instance == this) instance = nullptr;
    AdsManager::dropHandler(AdsOutcome::DoubleCoins, *this);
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
    submitted_ = false;  // a new lost round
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

// A round goes to the board once, however the player gets there: on opening when registered, or by SUBMIT (at once
// when registered, else once the sign-in it starts succeeds). A second submission would list the round twice.
void PopupLose::submitOnce() {
    if (submitted_) return;
    submitted_ = true;
    submit(roundScore());
}

void PopupLose::SaveScore() {
    if (registered()) submitOnce();
}

void PopupLose::SaveScoreButton() {
    if (submitted_) return;  // the round is on the board already
    if (registered()) {
        submitOnce();
        return;
    }
    // One sign-in answer is awaited at a time; pressing again asks again (a sign-in may end without an answer).
    if (signInSubscriptions.empty()) {
        tu::Handle<PopupLose> self(this);
        auto id = std::make_shared<int>(0);
        *id = tu::gameServices().subscribeSignedInChanged([self, id](bool signedIn) {
            if (PopupLose* p = self.get()) p->answerSignIn(*id, signedIn);
        });
        signInSubscriptions.push_back(*id);
    }
    tu::gameServices().initialise(true, true, true);
}

void PopupLose::SignedInChanged(bool signedIn) {
    if (signInSubscriptions.empty()) {
        if (signedIn) submitOnce();
        return;
    }
    answerSignIn(signInSubscriptions.front(), signedIn);
}

// A refused sign-in submits nothing: there is no board to list the round on, and the player may try again.
void PopupLose::answerSignIn(int id, bool signedIn) {
    unsubscribe(id);
    if (signedIn) submitOnce();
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
