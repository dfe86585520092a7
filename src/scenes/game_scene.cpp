// The board's part of the main scene: the gameplay controller, the board object with its templates, the game
// window (HUD, timeline bar, next-line button, power-ups, star meter, flying coin and star, scissors, milestone
// panel, armed-power-up backdrop), the toast and the menu's best-score and coin texts.
//
// Layout in world units (screen x -3.6..3.6, y -6.4..6.4): the board spans x -3..3, y -4..4 with its reference point
// at the world origin; the HUD lies above it (y 4.3..6.3), the power-ups below (y -5.5..-4.3); the band below
// y -5.6 stays free for the ad banner. Drawing layers among the roots: board -1 (under the menu window, which is
// opaque at layer 0), game window 2 (its overlays draw over the blocks), menu texts with the menu window, the
// toast 60 (over every window and popup, since the menu's wheel and the ads also speak through it).
#include <algorithm>
#include <functional>
#include <string>

#include "board/board_templates.h"
#include "board/gameplay_control.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "shell/game_manager.h"
#include "shell/object_false.h"

namespace scenes {

namespace {

// Scene data of the game screen.
constexpr float kNextButtonWaitTime = 5.f;  // seconds the next-line button stays disabled after a line
constexpr float kToastLife = 2.f;           // seconds the toast stays shown
const char* const kBombPriceText = "75";
const char* const kTimePriceText = "25";
const char* const kScessorsPriceText = "35";

constexpr int kBoardLayer = -1;
constexpr int kWindowLayer = 2;
constexpr int kToastLayer = 60;

constexpr float kTopRowY = 5.85f;
constexpr float kScoreY = 4.95f;
constexpr float kBarY = 4.36f;
constexpr float kBarX = -0.45f, kBarW = 5.9f;  // the timeline bar, clear of the next-line control
constexpr float kPowerUpY = -4.9f;             // clear of the banner band, the price badges too
constexpr float kMenuStatsY = 5.0f;            // low enough that a row of pills along the top stays clear of BEST

constexpr tu::Color kText{1, 1, 1, 1};
constexpr tu::Color kTextDim{0.75f, 0.78f, 0.86f, 1};
constexpr tu::Color kBoardColor{0.10f, 0.11f, 0.18f, 1};
constexpr tu::Color kButtonColor{0.22f, 0.25f, 0.38f, 1};
constexpr tu::Color kAccent{0.98f, 0.62f, 0.16f, 1};
constexpr tu::Color kBarBack{0.16f, 0.18f, 0.27f, 1};
constexpr tu::Color kBarFill{0.35f, 0.85f, 0.45f, 1};
constexpr tu::Color kBadge{0.90f, 0.25f, 0.30f, 1};
constexpr tu::Color kPriceBadge{0.99f, 0.80f, 0.26f, 1};
constexpr tu::Color kBoost{1.0f, 0.85f, 0.3f, 0.14f};
constexpr tu::Color kPanel{0.13f, 0.15f, 0.24f, 0.97f};
constexpr tu::Color kToast{0.05f, 0.06f, 0.1f, 0.88f};

tu::Image* image(tu::Object* o, tu::Color color, tu::ImageShape shape = tu::ImageShape::Round, int sprite = -1) {
    auto* img = o->add<tu::Image>();
    img->color = color;
    img->shape = shape;
    img->sprite = sprite;
    return img;
}

tu::Text* text(const char* name, tu::Object* parent, float x, float y, float w, float h, const std::string& s,
               float size, tu::Color color = kText, int layer = 1) {
    tu::Object* o = uiObject(name, parent, x, y, w, h, layer);
    auto* t = o->add<tu::Text>();
    t->text = s;
    t->size = size;
    t->color = color;
    return t;
}

// A button bound to one operation of the controller, found through its instance at the click.
tu::Button* button(const char* name, tu::Object* parent, float x, float y, float w, float h, int sprite, const char* op,
                   void (GameplayControl::*fn)()) {
    tu::Object* o = uiObject(name, parent, x, y, w, h, 1);
    image(o, kButtonColor, tu::ImageShape::Round, sprite);
    auto* b = o->add<tu::Button>();
    b->binding = std::string("GameplayControl.") + op;
    b->onClick = [fn] {
        if (GameplayControl* gc = GameplayControl::instance) (gc->*fn)();
    };
    return b;
}

void buildTopBar(GameplayControl* gc, tu::Object* win) {
    button("PauseButton", win, -3.0f, kTopRowY, 0.8f, 0.8f, tu::registerSprite("pause"), "Pause",
           &GameplayControl::Pause);
    text("BestLabel", win, -1.6f, kTopRowY + 0.25f, 1.4f, 0.3f, "BEST", 0.26f, kTextDim);
    gc->tBest = text("tBest", win, -1.6f, kTopRowY - 0.12f, 1.4f, 0.45f, "0", 0.36f);
    image(uiObject("TrophyIcon", win, 0.0f, kTopRowY, 0.42f, 0.42f, 1), kAccent, tu::ImageShape::Icon,
          tu::registerSprite("trophy"));
    gc->tWinCount = text("tWinCount", win, 0.6f, kTopRowY, 0.9f, 0.45f, "x 0", 0.3f, kTextDim);
    image(uiObject("CoinIcon", win, 1.75f, kTopRowY, 0.45f, 0.45f, 1), kAccent, tu::ImageShape::Icon,
          tu::registerSprite("coin"));
    gc->gamplayCoins = text("gamplayCoins", win, 2.65f, kTopRowY, 1.3f, 0.45f, "0", 0.36f);
    gc->tScore = text("tScore", win, 0, kScoreY, 3.6f, 0.8f, "0", 0.7f);
}

void buildTimeline(GameplayControl* gc, tu::Object* win) {
    constexpr float barH = 0.22f;
    image(uiObject("TimelineBack", win, kBarX, kBarY, kBarW, barH, 1), kBarBack, tu::ImageShape::Round);
    tu::Object* bar = uiObject("iTimelineProgress", win, kBarX, kBarY, kBarW, barH, 2);
    auto* fill = image(bar, kBarFill, tu::ImageShape::Round);
    fill->fillMethod = tu::FillMethod::Horizontal;
    fill->fill = 1;
    gc->iTimelineProgress = fill;
    tu::Button* next = button("nextButton", win, 3.05f, 4.62f, 0.85f, 0.75f, tu::registerSprite("next"),
                              "next_button_pressed", &GameplayControl::next_button_pressed);
    next->interactable = false;
    gc->nextButton = next;
}

// A power-up control with its count badge (parent of the count text) and, for paid ones, its price badge.
tu::Object* powerUp(const char* name, tu::Object* win, float x, const char* icon, const char* op,
                    void (GameplayControl::*fn)(), tu::Handle<tu::Text>& count, tu::Handle<tu::Text>* price,
                    const char* priceText) {
    tu::Object* b = button(name, win, x, kPowerUpY, 1.3f, 1.0f, tu::registerSprite(icon), op, fn)->gameObject();
    tu::Object* badge =
        uiObject((std::string(name) + "CountBadge").c_str(), b, x + 0.52f, kPowerUpY + 0.38f, 0.42f, 0.42f, 3);
    image(badge, kBadge, tu::ImageShape::Circle);
    count =
        text((std::string(name) + "CountText").c_str(), badge, x + 0.52f, kPowerUpY + 0.38f, 0.42f, 0.42f, "0", 0.26f);
    if (price) {
        tu::Object* pb = uiObject((std::string(name) + "PriceBadge").c_str(), b, x, kPowerUpY - 0.4f, 0.9f, 0.34f, 3);
        image(pb, kPriceBadge, tu::ImageShape::Round);
        *price = text((std::string(name) + "PriceText").c_str(), pb, x + 0.1f, kPowerUpY - 0.4f, 0.6f, 0.34f, priceText,
                      0.24f, {0.15f, 0.1f, 0.05f, 1});
        image(uiObject("PriceCoin", pb, x - 0.28f, kPowerUpY - 0.4f, 0.24f, 0.24f, 1), kAccent, tu::ImageShape::Icon,
              tu::registerSprite("coin"));
    }
    return b;
}

// Under the star control: how many stars are ready and what one does (five star merges fill the ring).
class StarCaption : public tu::Component {
public:
    TU_COMPONENT(StarCaption)
    void Update() override {
        auto* t = gameObject()->get<tu::Text>();
        if (!t) return;
        // The line is made again only when the count changes: a frame that makes a string allocates.
        int32_t n = GameManager::dataSave.StarCount;
        if (n != shown_ || line_.empty()) {
            shown_ = n;
            line_ = std::to_string(n) + (n == 1 ? " STAR" : " STARS") + ": CLEARS ROW & COLUMN";
        }
        if (t->text != line_) t->text = line_;
    }

private:
    int32_t shown_ = 0;
    std::string line_;
};

void buildPowerUps(GameplayControl* gc, tu::Object* win) {
    powerUp("Bomb", win, -2.55f, "bomb", "BombCountDecrease", &GameplayControl::BombCountDecrease, gc->BombCountText,
            &gc->BombPriceText, kBombPriceText);
    powerUp("Time", win, -0.85f, "time", "TimeCountDecrease", &GameplayControl::TimeCountDecrease, gc->TimeCountText,
            &gc->TimePriceText, kTimePriceText);
    powerUp("Scessors", win, 0.85f, "scissors", "ScessorsCountDecrease", &GameplayControl::ScessorsCountDecrease,
            gc->ScessorsCountText, &gc->ScessorsPriceText, kScessorsPriceText);
    tu::Object* star = powerUp("Star", win, 2.55f, "star", "StarClick", &GameplayControl::StarClick, gc->StarCountText,
                               nullptr, nullptr);
    // The star meter rings the star control; the marker lights it while a star is ready.
    tu::Object* meter = uiObject("ImageFilled", star, 2.55f, kPowerUpY, 1.12f, 1.12f, 2);
    auto* fill = image(meter, kAccent, tu::ImageShape::Circle);
    fill->fillMethod = tu::FillMethod::Radial;
    fill->fill = 0;
    gc->ImageFilled = fill;
    tu::Object* ready = uiObject("filledStar", star, 2.55f, kPowerUpY, 0.7f, 0.7f, 4);
    image(ready, {1, 0.95f, 0.55f, 1}, tu::ImageShape::Icon, tu::registerSprite("star"));
    ready->setActive(false);
    gc->filledStar = ready;
    // The caption is longer than the star control is wide: it runs left from the control's right edge, in the
    // strip between the board and the power-up row, at a size that reads on a small phone.
    tu::Text* caption =
        text("StarCaption", win, 0.45f, kPowerUpY + 0.71f, 5.5f, 0.25f, "", 0.25f, {0.75f, 0.77f, 0.85f, 1});
    caption->align = tu::TextAlign::Right;
    caption->gameObject()->add<StarCaption>();
}

// Flies its object from where the game shows it to a counter in `seconds` (the game hides it afterwards): the
// coin a merge earns goes to the coin counter, a star to the star control. A new place set by the game
// starts a new flight from there.
class FlyToCounter : public tu::Component {
public:
    TU_COMPONENT(FlyToCounter)
    tu::Vec3 target;
    float seconds = 0.8f;
    void OnEnable() override { start(); }
    void Update() override {
        tu::Object* o = gameObject();
        if (o->position() != last_) start();
        float k = std::clamp(float(tu::rt().time() - since_) / seconds, 0.f, 1.f);
        k = k * k * (3 - 2 * k);
        last_ = from_ + (target - from_) * k;
        o->setPosition(last_);
    }

private:
    void start() {
        from_ = last_ = gameObject()->position();
        since_ = tu::rt().time();
    }
    tu::Vec3 from_, last_;
    double since_ = 0;
};

void buildOverlays(GameplayControl* gc, tu::Object* win) {
    tu::Object* boost = uiObject("BoostBg", win, 0, 0, 6.2f, 8.2f, 0);
    image(boost, kBoost, tu::ImageShape::Rect);
    boost->setActive(false);
    gc->BoostBg = boost;

    tu::Object* movingCoin = uiObject("MovingCoin", win, 0, 0, 0.5f, 0.5f, 6);
    image(movingCoin, kAccent, tu::ImageShape::Icon, tu::registerSprite("coin"));
    auto* coinFlight = movingCoin->add<FlyToCounter>();
    coinFlight->target = {1.75f, kTopRowY, 0};  // the coin counter's icon
    movingCoin->setActive(false);
    gc->MovingCoin = movingCoin;
    tu::Object* movingStar = uiObject("MovingStar", win, 0, 0, 0.6f, 0.6f, 6);
    image(movingStar, {1, 0.95f, 0.55f, 1}, tu::ImageShape::Icon, tu::registerSprite("star"));
    movingStar->add<FlyToCounter>()->target = {2.55f, kPowerUpY, 0};  // the star control
    movingStar->setActive(false);
    gc->MovingStar = movingStar;

    tu::Object* scissors = uiObject("ScessorAnim", win, 0, 0, 0.7f, 0.7f, 6);
    image(scissors, kText, tu::ImageShape::Icon, tu::registerSprite("scissors"));
    gc->ScessorAnim = scissors->add<tu::Animator>();
    scissors->setActive(false);

    // The milestone panel: child 0 the title, child 1 the tier's picture, child 2 its control.
    tu::Object* panel = uiObject("CongratulationPanel", win, 0, 0.4f, 6.4f, 5.2f, 8);
    image(panel, kPanel, tu::ImageShape::Round)->raycastTarget = true;
    text("Title", panel, 0, 2.2f, 6.0f, 0.7f, "NEW MILESTONE!", 0.5f, kAccent);
    tu::Object* tile = uiObject("Block", panel, 0, 0.7f, 2.0f, 2.0f, 1);
    image(tile, kText, tu::ImageShape::Round, 14);
    tu::Object* play = button("PlayButton", panel, 0, -1.3f, 3.0f, 0.9f, -1, "CongratulationPanelPlay",
                              &GameplayControl::CongratulationPanelPlay)
                           ->gameObject();
    play->get<tu::Image>()->color = kAccent;
    text("Caption", play, 0, -1.3f, 3.0f, 0.9f, "CONTINUE", 0.36f);
    panel->setActive(false);
    gc->CongratulationPanel = panel;
}

// A one-line hint while a power-up waits for its target, so the player knows what a tap now does.
class ArmedHint : public tu::Component {
public:
    TU_COMPONENT(ArmedHint)
    tu::Handle<GameplayControl> gc;
    tu::Handle<tu::Object> shown;
    void Update() override {
        GameplayControl* g = gc.get();
        tu::Object* o = shown.get();
        if (!g || !o) return;
        bool armed = g->bomb || g->booast;
        if (o->activeSelf() != armed) o->setActive(armed);
        if (auto* t = o->get<tu::Text>())
            t->text = g->bomb ? "Tap a block to blow it up" : "Tap a block to clear its row and column";
    }
};

void buildToast(GameplayControl* gc) {
    // Over the timeline bar, which stands still while a power-up holds the round: the row between the board and
    // the power-ups belongs to their count badges. A plate under the words keeps them off the bar.
    tu::Object* hint = uiObject("ArmedHint", nullptr, kBarX, kBarY, kBarW, 0.36f, kToastLayer);
    image(hint, kToast, tu::ImageShape::Round);
    auto* hintText = hint->add<tu::Text>();
    hintText->size = 0.26f;
    hintText->color = {1, 0.86f, 0.3f, 1};
    hint->setActive(false);
    auto* armed = gc->gameObject()->add<ArmedHint>();
    armed->gc = gc;
    armed->shown = hint;

    tu::Object* toast = uiObject("Toast", nullptr, 0, 2.6f, 5.6f, 0.8f, kToastLayer);
    image(toast, kToast, tu::ImageShape::Round);
    toast->add<ObjectFalse>()->life = kToastLife;
    gc->ToastText = text("ToastText", toast, 0, 2.6f, 5.4f, 0.7f, "", 0.32f);
    toast->setActive(false);
}

void buildMenuStats(GameplayControl* gc) {
    tu::Object* stats = uiObject("MenuStats", nullptr, 0, kMenuStatsY, 7.2f, 0.9f, 11);
    text("BestLabel", stats, -1.7f, kMenuStatsY + 0.3f, 2.4f, 0.3f, "BEST", 0.26f, kTextDim);
    gc->MainHighscore = text("MainHighscore", stats, -1.7f, kMenuStatsY - 0.1f, 2.4f, 0.5f, "0", 0.4f);
    image(uiObject("CoinIcon", stats, 1.05f, kMenuStatsY, 0.45f, 0.45f, 1), kAccent, tu::ImageShape::Icon,
          tu::registerSprite("coin"));
    gc->MainTotalCoins = text("MainTotalCoins", stats, 1.9f, kMenuStatsY, 1.4f, 0.5f, "0", 0.4f);
}

}  // namespace

void buildGameWindow(MainSceneParts& parts) {
    tu::Object* boardObj = uiObject("board", nullptr, 0, 0, 6.2f, 8.2f, kBoardLayer);
    image(boardObj, kBoardColor, tu::ImageShape::Round);

    // The controller stands on its own object, active from the start: its first frame builds the board.
    auto* gc = tu::rt().createObject("GameplayControl")->add<GameplayControl>();
    gc->prefapsDatabase = board::standardTemplates();
    gc->blockSpritesDatabase = BlockSpritesDatabase::standard();
    gc->board = boardObj;
    gc->nextButtonWaitTime = kNextButtonWaitTime;

    tu::Object* win = uiObject("WindowGame", nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, kWindowLayer);
    buildTopBar(gc, win);
    buildTimeline(gc, win);
    buildPowerUps(gc, win);
    buildOverlays(gc, win);
    win->setActive(false);
    parts.windowGame = win;

    buildToast(gc);
    buildMenuStats(gc);
}

// The menu texts belong with the menu window (made after this part), so they do not show over the game's HUD.
void attachMenuStats(MainSceneParts& parts) {
    if (!parts.windowMenu) return;
    for (tu::Object* r : tu::rt().roots())
        if (r->name == "MenuStats") {
            r->setParent(parts.windowMenu);
            return;
        }
}

}  // namespace scenes
