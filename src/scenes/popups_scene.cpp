// The popups' part of the main scene: pause (with the in-game sound and music toggles), lose (with the rate-us
// panel), continue (with the offer bar and the reward animation) and the empty win popup. All start inactive.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/services.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "screens/popup_continue.h"
#include "screens/popup_lose.h"
#include "screens/popup_menu.h"
#include "screens/popup_pause.h"
#include "screens/ui_build.h"
#include "services/cloud_services_script.h"
#include "shell/rotate_sample.h"

namespace scenes {

namespace {
using namespace ui;

constexpr int kPopupLayer = 30;      // over both windows and the menu popup, under the fade cover
constexpr float kRaysTurnRate = 40;  // degrees per second of the rays behind the continue offer's block
// Why the round ended, on the lose and continue popups: a round ends only this way.
const char* const kLoseReason = "Block in the top row when a line came";  // short enough for its size on a phone

template <class T, class F>
std::function<void()> on(T* target, F f) {
    tu::Handle<T> h(target);
    return [h, f] {
        if (T* t = h.get()) f(*t);
    };
}

tu::Object* popupRoot(const char* name) {
    tu::Object* root = uiObject(name, nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, kPopupLayer);
    backdrop(root, 0);
    return root;
}

// An in-game sound or music toggle (on = muted) showing the same pictures as the settings' buttons: the
// speaker or note while it plays, the struck-through one while muted.
class TogglePicture : public tu::Component {
public:
    TU_COMPONENT(TogglePicture)
    int playing = -1, muted = -1;
    void Update() override {
        auto* t = gameObject()->get<tu::Toggle>();
        auto* img = gameObject()->get<tu::Image>();
        if (t && img) img->sprite = t->isOn() ? muted : playing;
    }
};

tu::Toggle* toggle(const char* name, tu::Object* parent, float x, float y, const char* caption, int playing,
                   int muted) {
    tu::Object* o = panel(name, parent, x, y, 1.3f, 1.3f, kSecondary, tu::ImageShape::Icon, 1);
    o->get<tu::Image>()->sprite = playing;
    o->get<tu::Image>()->raycastTarget = true;
    label("Caption", o, x, y - 0.95f, 2.0f, 0.4f, caption, 0.24f, kTextDim);
    auto* pic = o->add<TogglePicture>();
    pic->playing = playing;
    pic->muted = muted;
    return o->add<tu::Toggle>();
}

void buildPause(MainSceneParts& parts) {
    tu::Object* root = popupRoot("PopupPause");
    auto* pause = root->add<PopupPause>();
    tu::Object* box = panel("Panel", root, 0, 0, 6.2f, 9.2f, kPanel, tu::ImageShape::Round, 1);
    label("Title", box, 0, 3.8f, 5.0f, 0.8f, "PAUSED", 0.65f, kPrimary);
    label("ScoreLabel", box, 0, 2.85f, 5.0f, 0.5f, "SCORE", 0.3f, kTextDim);
    pause->tScore = label("tScore", box, 0, 2.1f, 5.0f, 0.9f, "0", 0.8f);
    button("ContinueButton", box, 0, 0.7f, 3.8f, 1.0f, "CONTINUE", kPrimary, "PopupPause.Continue",
           on(pause, [](PopupPause& p) { p.Continue(); }));
    button("ReplayButton", box, 0, -0.5f, 3.8f, 1.0f, "REPLAY", kSecondary, "PopupPause.Replay",
           on(pause, [](PopupPause& p) { p.Replay(); }));
    button("GotoMenuButton", box, 0, -1.7f, 3.8f, 1.0f, "MENU", kMuted, "PopupPause.GotoMenu",
           on(pause, [](PopupPause& p) { p.GotoMenu(); }));

    // The in-game switches belong to the menu, which binds them at every round start: on = muted.
    tu::Toggle* fx = toggle("pauseFXToggle", box, -1.2f, -3.1f, "SOUND", tu::registerSprite("soundOn"),
                            tu::registerSprite("soundOff"));
    tu::Toggle* music = toggle("pauseMusicToggle", box, 1.2f, -3.1f, "MUSIC", tu::registerSprite("musicOn"),
                               tu::registerSprite("musicOff"));
    if (PopupMenu* menu = parts.popupMenu ? parts.popupMenu->get<PopupMenu>() : nullptr) {
        menu->pauseFXToggle = fx;
        menu->pauseMusicToggle = music;
    }
    root->setActive(false);
    parts.popupPause = root;
}

void buildLose(MainSceneParts& parts) {
    tu::Object* root = popupRoot("PopupLose");
    auto* lose = root->add<PopupLose>();
    tu::Object* box = panel("Panel", root, 0, -0.2f, 6.4f, 10.2f, kPanel, tu::ImageShape::Round, 1);
    label("Title", box, 0, 4.3f, 5.0f, 0.8f, "GAME OVER", 0.65f, kPrimary);
    label("LoseReason", box, 0, 3.75f, 5.8f, 0.36f, kLoseReason, 0.26f, kTextDim);
    label("ScoreLabel", box, 0, 3.35f, 5.0f, 0.5f, "SCORE", 0.3f, kTextDim);
    lose->tScore = label("tScore", box, 0, 2.6f, 5.0f, 0.9f, "0", 0.85f);
    label("BestLabel", box, -1.5f, 1.55f, 2.6f, 0.45f, "BEST", 0.28f, kTextDim);
    lose->tBest = label("tBest", box, -1.5f, 0.95f, 2.6f, 0.7f, "0", 0.5f);
    label("CoinLabel", box, 1.5f, 1.55f, 2.6f, 0.45f, "COINS", 0.28f, kTextDim);
    lose->tCoin = label("tCoin", box, 1.5f, 0.95f, 2.6f, 0.7f, "0", 0.5f);

    lose->coin2XButton = button("coin2XButton", box, 0, -0.2f, 4.2f, 0.95f, "2X COINS", kPrimary,
                                "PopupLose.CoinReward", on(lose, [](PopupLose& p) { p.CoinReward(); }))
                             ->gameObject();
    button("PlayButton", box, 0, -1.4f, 4.2f, 1.0f, "PLAY AGAIN", kSecondary, "PopupLose.Play",
           on(lose, [](PopupLose& p) { p.Play(); }));
    button("HomeButton", box, 0, -2.6f, 4.2f, 1.0f, "HOME", kMuted, "PopupLose.Home",
           on(lose, [](PopupLose& p) { p.Home(); }));
    // SUBMIT and RANK end on the high-score board, so the player sees the score go in, or the ranks. SHARE
    // stands between them where the front end has a share sheet; elsewhere it is kept but hidden, and the
    // row is as it always was.
    const bool share = tu::gameServices().canShare();
    const float sideX = share ? 2.05f : 1.3f, sideW = share ? 1.9f : 2.3f;
    button("SaveScoreButton", box, -sideX, -3.95f, sideW, 0.8f, "SUBMIT", kSecondary, "PopupLose.SaveScoreButton",
           on(lose, [](PopupLose& p) {
               p.SaveScoreButton();
               tu::gameServices().showLeaderboard();
           }));
    button("RankButton", box, sideX, -3.95f, sideW, 0.8f, "RANK", kMuted, "PopupLose.Rank", on(lose, [](PopupLose& p) {
               p.Rank();
               tu::gameServices().showLeaderboard();
           }));
    tu::Button* shareButton = button("ShareButton", box, 0, -3.95f, share ? 1.9f : 1.7f, 0.8f, "SHARE", kMuted,
                                     "PopupLose.Share", on(lose, [](PopupLose& p) { p.Share(); }));
    shareButton->gameObject()->setActive(share);

    // Shown with the rate-us panel to a player not yet signed in to the game services.
    tu::Button* join = button("joinLeaderboardButton", box, 0, -4.85f, 4.4f, 0.6f, "JOIN THE LEADERBOARD", kSecondary,
                              "CloudServicesScript.joinLeaderboardPressed", [] {
                                  if (CloudServicesScript::instance)
                                      CloudServicesScript::instance->joinLeaderboardPressed();
                                  tu::gameServices().showLeaderboard();
                              });
    lose->joinLeaderboardButton = join->gameObject();
    join->gameObject()->setActive(false);

    tu::Object* rate = panel("RateUsPanel", root, 0, 0, 5.8f, 4.6f, {0.18f, 0.2f, 0.32f, 1}, tu::ImageShape::Round, 5);
    rate->get<tu::Image>()->raycastTarget = true;
    label("RateTitle", rate, 0, 1.4f, 5.0f, 0.7f, "ENJOYING TIERUP?", 0.45f, kPrimary);
    label("RateText", rate, 0, 0.6f, 5.0f, 0.5f, "Tell us on the store", 0.26f, kTextDim);
    tu::Handle<tu::Object> rateHandle(rate);
    button("RateButton", rate, 0, -0.5f, 3.6f, 0.9f, "RATE NOW", kPrimary, "PopupMenu.RateUs", [rateHandle] {
        if (PopupMenu::instance) PopupMenu::instance->RateUs();
        if (tu::Object* r = rateHandle.get()) r->setActive(false);
    });
    button("RateCloseButton", rate, 0, -1.6f, 3.6f, 0.8f, "LATER", kMuted, "", [rateHandle] {
        if (tu::Object* r = rateHandle.get()) r->setActive(false);
    });
    lose->RateUsPanel = rate;
    rate->setActive(false);

    root->setActive(false);
    parts.popupLose = root;
}

// Writes the continue offer's seconds left into its text each frame the popup shows.
class OfferSeconds : public tu::Component {
public:
    TU_COMPONENT(OfferSeconds)
    tu::Handle<PopupContinue> popup;
    void Update() override {
        PopupContinue* p = popup.get();
        auto* t = gameObject()->get<tu::Text>();
        if (!p || !t) return;
        int left = int(std::ceil(std::max(0.f, p->timeLeft())));
        t->text = std::to_string(left) + " s";
    }
};

void buildContinue(MainSceneParts& parts) {
    tu::Object* root = popupRoot("PopupContinue");
    auto* cont = root->add<PopupContinue>();
    tu::Object* box = panel("Panel", root, 0, 0, 6.2f, 8.8f, kPanel, tu::ImageShape::Round, 1);
    label("Title", box, 0, 3.6f, 5.0f, 0.8f, "CONTINUE?", 0.65f, kPrimary);
    label("LoseReason", box, 0, 3.05f, 5.8f, 0.36f, kLoseReason, 0.26f, kTextDim);

    tu::Object* rays = panel("Rays", box, 0, 1.7f, 2.8f, 2.8f, {1, 0.85f, 0.4f, 0.35f}, tu::ImageShape::Icon, 1);
    rays->get<tu::Image>()->sprite = tu::registerSprite("rays");
    rays->add<RotateSample>()->dir = {0, 0, kRaysTurnRate};
    tu::Object* block = panel("iBlock", box, 0, 1.7f, 1.6f, 1.6f, kText, tu::ImageShape::Round, 2);
    cont->iBlock = block->get<tu::Image>();
    tu::Object* bomb = panel("BombAnim", box, 1.55f, 1.05f, 0.9f, 0.9f, kText, tu::ImageShape::Icon, 3);
    bomb->get<tu::Image>()->sprite = tu::registerSprite("bomb");
    cont->bombAnim = bomb->add<tu::Animator>();

    panel("TimeBarBack", box, 0, 0.05f, 5.0f, 0.4f, kMuted, tu::ImageShape::Rect, 1);
    tu::Object* bar = panel("iTimeProgress", box, 0, 0.05f, 5.0f, 0.4f, kPrimary, tu::ImageShape::Rect, 2);
    // The seconds left of the offer, on the bar (whole seconds, rounded up).
    tu::Text* seconds = label("SecondsLeft", box, 0, 0.05f, 2.0f, 0.4f, "", 0.26f);
    seconds->gameObject()->layer = 3;
    seconds->gameObject()->add<OfferSeconds>()->popup = cont;
    auto* fill = bar->get<tu::Image>();
    fill->fillMethod = tu::FillMethod::Horizontal;
    cont->iTimeProgress = fill;

    label("OfferText", box, 0, -0.65f, 5.6f, 0.45f, "Watch a video for a free bomb", 0.26f, kTextDim);
    button("RewardedAdBombButton", box, 0, -1.55f, 4.2f, 1.0f, "WATCH AD", kPrimary, "PopupContinue.RewardedAdBomb",
           on(cont, [](PopupContinue& p) { p.RewardedAdBomb(); }));
    button("NoThankButton", box, 0, -2.85f, 3.2f, 0.85f, "NO THANKS", kMuted, "PopupContinue.NoThank",
           on(cont, [](PopupContinue& p) { p.NoThank(); }));
    root->setActive(false);
    parts.popupContinue = root;
}

}  // namespace

void buildPopups(MainSceneParts& parts) {
    buildPause(parts);
    buildLose(parts);
    buildContinue(parts);
    tu::Object* win = uiObject("PopupWin", nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, kPopupLayer);
    win->setActive(false);
    parts.popupWin = win;
}

}  // namespace scenes
