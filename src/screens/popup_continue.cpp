// PopupContinue: the 5-second offer bar, the decline path into the lose popup, the rewarded video that arms a
// free bomb 0.8 s after its reward, and the unused row-clearing Continue kept for scene data.
#include "screens/popup_continue.h"

#include <algorithm>
#include <vector>

#include "board/block.h"
#include "board/cell.h"
#include "board/gameplay_control.h"
#include "platform/log.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace {
Block* blockOf(const tu::Handle<Block>& h) { return h.get(); }
}  // namespace

// Known from its first showing on: a reward answered before the popup's first frame must find it. The advertising
// controller hands this popup the free bomb's reward and a video that could not be shown.
void PopupContinue::Awake() { becomeInstance(); }
void PopupContinue::Start() { becomeInstance(); }

void PopupContinue::becomeInstance() {
    instance = this;
    AdsManager::setHandler(AdsOutcome::FreeBomb, *this, [this] { PlayOn(); });
    AdsManager::setHandler(AdsOutcome::RewardedShowFailed, *this, [this] { NoThank(); });
}

void PopupContinue::OnDestroy() {
    if (instance == this) instance = nullptr;
    AdsManager::dropHandler(AdsOutcome::FreeBomb, *this);
    AdsManager::dropHandler(AdsOutcome::RewardedShowFailed, *this);
}

void PopupContinue::OnEnable() {
    offer_ = Offer::Open;
    if (GameplayControl* gc = GameplayControl::instance) {
        int picture = gc->blockSpritesDatabase.picture(gc->levelMax);
        if (picture < 0) tu::logWarning("PopupContinue: no block picture for ID " + std::to_string(gc->levelMax));
        if (tu::Image* img = iBlock.get()) img->sprite = picture;
    }
    timeCounter = tu::StartCoroutine(this, TimeCounter());
}

tu::Routine PopupContinue::TimeCounter() {
    timeLeft_ = kOfferSeconds;
    for (;;) {
        timeLeft_ -= tu::rt().deltaTime();
        // An image fill holds 0..1; the last step may take the time left below 0.
        if (tu::Image* bar = iTimeProgress.get()) bar->fill = std::clamp(timeLeft_ / kOfferSeconds, 0.f, 1.f);
        co_await tu::NextFrame{};
        if (timeLeft_ <= 0) {
            Close();
            co_return;
        }
    }
}

void PopupContinue::Close() {
    if (offer_ != Offer::Open) return;  // declined already, or the continue is on its way
    offer_ = Offer::Declined;
    if (timeCounter) tu::StopCoroutine(timeCounter);
    gameObject()->setActive(false);
    tu::logLine("Open Lose Popup");
    GameManager::HidePopup(PopupName::POPUP_CONTINUE);
    GameManager::OpenWindow(WindowName::WINDOW_MENU);
    GameManager::ShowPopup(PopupName::POPUP_LOSE);
}

void PopupContinue::NoThank() { Close(); }

void PopupContinue::RewardedAdBomb() {
    if (offer_ != Offer::Open) return;
    if (timeCounter) tu::StopCoroutine(timeCounter);  // the bar stops where it is, for good
    if (AdsManager* ads = AdsManager::instance) {
        ads->isForBomb = true;
        ads->ShowRewardedVideo();
    }
    if (AttributionManager::instance)
        AttributionManager::instance->customEvent(AttributionManager::REWARDED_VIDEO_PLAYED);
}

void PopupContinue::PlayOn() {
    if (offer_ != Offer::Open || GameManager::state != GameState::CONTINUE) return;  // a declined offer pays nothing
    offer_ = Offer::Rewarded;
    if (tu::Animator* a = bombAnim.get()) a->setTrigger("reward");
    tu::rt().invoke(this, "MyContinue", kRewardDelay, [this] { MyContinue(); });
}

void PopupContinue::MyContinue() {
    // Runs once per reward, and only into the round the offer was made for.
    if (offer_ != Offer::Rewarded || GameManager::state != GameState::CONTINUE) return;
    offer_ = Offer::Continued;
    GameManager::HidePopup(PopupName::POPUP_CONTINUE);
    if (GameplayControl* gc = GameplayControl::instance) {
        gc->PauseGame();
        gc->BombClick();  // the free bomb: nothing is taken from the stock or the coins
    }
}

void PopupContinue::Continue() {
    GameManager::heart -= 1;
    GameManager::HidePopup(PopupName::POPUP_CONTINUE);
    GameManager::state = GameState::PLAYING;
    GameplayControl* gc = GameplayControl::instance;
    if (!gc) return;
    auto copy = gc->listAllBlocks;
    for (auto& entry : copy) {
        Block* b = blockOf(entry);
        if (!b) continue;
        Cell* c = b->cell.get();
        if (!c || (c->y != 4 && c->y != 5)) continue;
        c->block = nullptr;
        b->cell = nullptr;
        b->stopMoving();
        gc->UnAttach(b);
        SimplePool::Despawn(b->gameObject());
        auto& list = gc->listAllBlocks;
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    }
    gc->AllBlocksMoveDown();
}

void PopupContinue::inspect(tu::Inspector& in) {
    in.image("iTimeProgress", iTimeProgress.get());
    in.image("iBlock", iBlock.get());
    in.animator("bombAnim", bombAnim.get());
    in.field("timeLeft", timeLeft_);
    in.op("NoThank", [this] { NoThank(); });
    in.op("RewardedAdBomb", [this] { RewardedAdBomb(); });
    in.op("PlayOn", [this] { PlayOn(); });
    in.op("Close", [this] { Close(); });
    in.op("Continue", [this] { Continue(); });
    in.op("MyContinue", [this] { MyContinue(); });
}
