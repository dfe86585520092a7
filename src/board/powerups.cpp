// Score, coins, the star meter, the four power-ups (bomb, time, scissors, star) with their stocks, prices and
// clearing routines, the flying coin and star, the toast and the milestone panel.
#include <algorithm>
#include <cmath>
#include <limits>

#include "board/gameplay_control.h"
#include "platform/localize.h"
#include "services/ads_manager.h"
#include "shell/audio_manager.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace {
constexpr float kFlyingVisible = 1.2f;  // flying coin and star, then hidden
constexpr float kBombFirstStep = 0.1f;  // bomb: before its first column
constexpr float kBombStep = 0.2f;       // bomb: between columns
constexpr float kStarStep = 0.1f;       // star: after each destroyed block
constexpr float kScissorsStep = 0.7f;   // scissors: after each cut
constexpr float kPointsPerStar = 5.f;   // star merges per star

void playSound(const char* name) {
    if (AudioManager::instance) AudioManager::instance->PlaySound(name);
}

void show(tu::Object* o, bool on) {
    if (o) o->setActive(on);
}

tu::Object* badgeOf(const tu::Handle<tu::Text>& t) { return t ? t->gameObject()->parent() : nullptr; }

void setText(const tu::Handle<tu::Text>& t, const std::string& s) {
    if (tu::Text* p = t.get()) p->text = s;
}

// A paid power-up's stock with exactly one of its two badges shown.
void showStock(int32_t stock, const tu::Handle<tu::Text>& count, const tu::Handle<tu::Text>& price) {
    bool empty = stock < 1;
    setText(count, empty ? "0" : std::to_string(stock));
    show(badgeOf(count), !empty);
    show(badgeOf(price), empty);
}
}  // namespace

// --------------------------------------------------------------------------------------------- stocks and meter

namespace {
// The meter's progress to the next star, 0..1.
float meterFill(float filled) { return std::clamp(std::fmod(filled, kPointsPerStar) / kPointsPerStar, 0.f, 1.f); }
}  // namespace

void GameplayControl::RefreshPowerCount() {
    const DataSaveModule& d = GameManager::dataSave;
    showStock(d.bombCount, BombCountText, BombPriceText);
    showStock(d.TimeCount, TimeCountText, TimePriceText);
    showStock(d.ScessorsCount, ScessorsCountText, ScessorsPriceText);
    setText(StarCountText, std::to_string(d.StarCount));
    show(badgeOf(StarCountText), d.StarCount >= 1);
    if (tu::Image* img = ImageFilled.get()) img->fill = meterFill(filled);
    // The marker says a star is ready: it follows the stock both ways, so a round that starts with none (every
    // load empties the stock) does not show the last round's marker.
    show(filledStar.get(), d.StarCount >= 1);
}

void GameplayControl::RefreshScore() {
    setText(MainHighscore, std::to_string(GameManager::dataSave.bestScore));
    setText(MainTotalCoins, std::to_string(GameManager::dataSave.totalCoins));
    RefreshPowerCount();
}

void GameplayControl::FilledImage() {
    filled += 1;
    if (tu::Image* img = ImageFilled.get()) img->fill = meterFill(filled);
    if (std::floor(double(filled) / kPointsPerStar) > double(GameManager::dataSave.StarCount)) StarCountIncrease(1);
    show(filledStar.get(), filled >= kPointsPerStar);
}

namespace {
void increase(int32_t& stock, int amount, GameplayControl& gc) {
    stock = addSaturated(stock, amount);
    GameManager::SaveData();
    gc.RefreshPowerCount();
}
}  // namespace

void GameplayControl::StarCountIncrease(int amount) { increase(GameManager::dataSave.StarCount, amount, *this); }
void GameplayControl::BombCountIncrease(int amount) { increase(GameManager::dataSave.bombCount, amount, *this); }
void GameplayControl::TimeCountIncrease(int amount) { increase(GameManager::dataSave.TimeCount, amount, *this); }
void GameplayControl::ScessorsCountIncrease(int amount) {
    increase(GameManager::dataSave.ScessorsCount, amount, *this);
}

// --------------------------------------------------------------------------------------------- the controls

namespace {
// An armed star or bomb holds the round until a block is pressed; with no block to press it would hold it for
// good (the timeline stands in MyState, so no line would ever come), so neither is armed on an empty board.
bool anyBlock(const std::vector<tu::Handle<Block>>& list) {
    return std::any_of(list.begin(), list.end(), [](const tu::Handle<Block>& h) {
        const Block* b = h.get();
        return b && !b->gameObject()->destroyPending();
    });
}
}  // namespace

bool GameplayControl::roundHeld() const {
    const tu::Object* panel = CongratulationPanel.get();
    return bomb || booast || clearingRoutine_.running() || (panel && panel->activeSelf());
}

bool GameplayControl::powerUpControlsAct() const {
    // One purchase arms one power-up: while one is armed the controls take nothing, whatever the state says.
    return GameManager::state == GameState::PLAYING && !bomb && !booast;
}

void GameplayControl::disarmPowerUps() {
    bomb = false;
    booast = false;
    show(BoostBg.get(), false);
}

void GameplayControl::starStockFromMeter() {
    // Truncated to an int before the division; clamped so a meter raised by hand cannot overflow the cast.
    double points = std::clamp(double(filled), 0.0, double(std::numeric_limits<int32_t>::max()));
    GameManager::dataSave.StarCount = int32_t(points) / int32_t(kPointsPerStar);
    GameManager::SaveData();
}

void GameplayControl::StarClick() {
    if (!powerUpControlsAct() || filled < kPointsPerStar || !anyBlock(listAllBlocks)) return;
    filled -= kPointsPerStar;
    starStockFromMeter();
    if (tu::Image* img = ImageFilled.get()) img->fill = 0;
    show(BoostBg.get(), true);
    booast = true;
    show(filledStar.get(), false);
    RefreshPowerCount();
    GameManager::state = GameState::MyState;
}

bool GameplayControl::buyPowerUp(int32_t& stock, int32_t price) {
    if (stock < 1) {
        // A negative coin count (a hand-edited record) is below every price, so it never buys.
        if (coin < price) {
            ToastMessageShow("Not Enough Coins");
            return false;
        }
        coin -= price;
        setText(gamplayCoins, std::to_string(coin));
        lastPaid_ = Paid::Coins;
    } else {
        stock -= 1;
        lastPaid_ = Paid::Stock;
    }
    return true;
}

namespace {
void afterPurchase(GameplayControl& gc) {
    GameManager::dataSave.totalCoins = gc.coin;
    GameManager::SaveData();
    gc.RefreshPowerCount();
}
}  // namespace

void GameplayControl::BombCountDecrease() {
    if (!powerUpControlsAct() || !anyBlock(listAllBlocks)) return;
    if (!buyPowerUp(GameManager::dataSave.bombCount, kBombPrice)) return;
    GameManager::state = GameState::MyState;
    BombClick();
    bombPaid_ = lastPaid_;
    afterPurchase(*this);
}

void GameplayControl::TimeCountDecrease() {
    if (!powerUpControlsAct()) return;
    if (!buyPowerUp(GameManager::dataSave.TimeCount, kTimePrice)) return;
    TimerReset();
    afterPurchase(*this);
}

void GameplayControl::ScessorsCountDecrease() {
    if (!powerUpControlsAct()) return;
    if (scissorCountCheck() == 0) {
        ToastMessageShow("Nothing to Cut");
        return;
    }
    if (!buyPowerUp(GameManager::dataSave.ScessorsCount, kScessorsPrice)) return;
    GameManager::state = GameState::MyState;
    clearingRoutine_ = tu::StartCoroutine(this, scissorsRoutine());
    afterPurchase(*this);
}

void GameplayControl::BombClick() {
    bomb = true;
    bombPaid_ = Paid::Nothing;  // the continue's free bomb; a purchase says what it took
    show(BoostBg.get(), true);
}

// An armed bomb or star holds the round until a block is pressed, and neither is armed on an empty board. But a
// merge can still take the last blocks while one is armed (a held star block dropped on the other one, two 18s
// meeting), and with nothing left to press the round would be held for good: no line comes in MyState and Back
// does not pause it. So the power-up goes back where it came from (the bomb's stock or coins, the star's points)
// and play resumes. The continue's free bomb is left alone: it is armed over the lost board, which is never empty,
// and no block can go while the offer is open.
void GameplayControl::putBackUnaimablePowerUp() {
    bool bought = (bomb && bombPaid_ != Paid::Nothing) || booast;
    if (GameManager::state != GameState::MyState || !bought || clearingRoutine_.running() || anyBlock(listAllBlocks))
        return;
    if (bomb && bombPaid_ == Paid::Coins) {
        coin = addSaturated(coin, kBombPrice);
        setText(gamplayCoins, std::to_string(coin));
        GameManager::dataSave.totalCoins = coin;
    } else if (bomb && bombPaid_ == Paid::Stock) {
        GameManager::dataSave.bombCount = addSaturated(GameManager::dataSave.bombCount, 1);
    }
    if (booast) {
        filled += kPointsPerStar;
        starStockFromMeter();
    }
    GameManager::SaveData();
    disarmPowerUps();
    RefreshPowerCount();
    ResumeGame();
}

// --------------------------------------------------------------------------------------------- firing

void GameplayControl::DestroyBlockList(Block* targetBLock, int row, int column) {
    show(BoostBg.get(), false);
    clearingRoutine_ = tu::StartCoroutine(this, starRoutine(targetBLock, row, column));
}

void GameplayControl::DestroyBlockListBomb(Block* targetBLock, int row, int column) {
    show(BoostBg.get(), false);
    clearingRoutine_ = tu::StartCoroutine(this, BlockDestroyBomb(targetBLock, row, column));
}

// Destroys the block registered on cell (x, y) when the cell is on the board and holds a live block; true if so.
bool GameplayControl::destroyBlockAt(int x, int y) {
    if (x < 0 || y < 0 || x >= boardW || y >= boardH || size_t(x) >= Cells.size() ||
        size_t(y) >= Cells[size_t(x)].size())
        return false;
    Cell* c = Cells[size_t(x)][size_t(y)].get();
    Block* b = c ? c->block.get() : nullptr;
    if (!b || b->gameObject()->destroyPending()) return false;
    BlockDestroy(b);
    return true;
}

tu::Routine GameplayControl::BlockDestroyBomb(tu::Handle<Block> /*targetBlock*/, int X, int Y) {
    co_await tu::WaitSeconds{kBombFirstStep};
    int r0 = Y <= 0 ? Y : (Y < boardH - 1 ? Y - 1 : Y - 2);  // the band of three rows stays on the board
    for (int w = 0; w < boardW; ++w) {
        if (X - w >= 0)
            for (int r = r0; r < r0 + 3; ++r) destroyBlockAt(X - w, r);
        if (w > 0 && X + w < boardW)
            for (int r = r0; r < r0 + 3; ++r) destroyBlockAt(X + w, r);
        co_await tu::WaitSeconds{kBombStep};
    }
    clearingRoutine_.reset();
    ResumeGame();
}

tu::Routine GameplayControl::starRoutine(tu::Handle<Block> targetBlock, int x, int y) {
    if (Block* t = targetBlock.get()) BlockDestroy(t);
    co_await tu::WaitSeconds{kStarStep};
    for (int h = 1; h < boardH; ++h) {
        const int cells[4][2] = {{x - h, y}, {x + h, y}, {x, y - h}, {x, y + h}};
        for (const auto& at : cells) {
            if (destroyBlockAt(at[0], at[1])) co_await tu::WaitSeconds{kStarStep};
        }
    }
    clearingRoutine_.reset();
    ResumeGame();
}

int32_t GameplayControl::scissorCountCheck() const {
    int32_t n = 0;
    for (const auto& h : listAllBlocks)
        if (const Block* b = h.get(); b && b->gameObject()->childCount() > 1 && b->gameObject()->child(1)) ++n;
    return n;
}

// The first block of the list that still holds a join's line, or none.
Block* GameplayControl::nextJoinToCut() const {
    for (const auto& h : listAllBlocks) {
        Block* b = h.get();
        if (b && b->isAttached && b->gameObject()->childCount() > 1) return b;
    }
    return nullptr;
}

// The list is looked at afresh after every wait: a block dragged meanwhile runs the gravity pass, which re-sorts
// the list, so a place kept in it across a wait could step over a join that has moved to an earlier place.
tu::Routine GameplayControl::scissorsRoutine() {
    if (tu::Animator* a = ScessorAnim.get()) a->gameObject()->setActive(true);
    while (Block* b = nextJoinToCut()) {
        if (tu::Animator* a = ScessorAnim.get()) {
            a->gameObject()->setPosition(b->gameObject()->child(1)->position());
            a->setTrigger("cut");
        }
        playSound("SYNTHESIS");
        SimplePool::Spawn(prefapsDatabase.LineBreakEffect.get(), b->gameObject()->position(), 0);
        UnAttach(b);
        co_await tu::WaitSeconds{kScissorsStep};
    }
    hideScessorAnim();
    clearingRoutine_.reset();
    ResumeGame();
}

// --------------------------------------------------------------------------------------------- coins, star, toast

void GameplayControl::CoinMovingFun(tu::Vec3 position) {
    coin = addSaturated(coin, 1);
    currentCoin = addSaturated(currentCoin, 1);
    setText(gamplayCoins, std::to_string(coin));
    GameManager::dataSave.totalCoins = coin;
    GameManager::SaveData();
    if (tu::Object* o = MovingCoin.get()) {
        o->setPosition(position);
        o->setActive(true);
    }
    tu::rt().invoke(this, "CoinFalse", kFlyingVisible, [this] { CoinFalse(); });
}

void GameplayControl::StarMoveFun(tu::Vec3 position) {
    if (tu::Object* o = MovingStar.get()) {
        o->setPosition(position);
        o->setActive(true);
    }
    tu::rt().invoke(this, "StarFalse", kFlyingVisible, [this] { StarFalse(); });
}

void GameplayControl::CoinFalse() { show(MovingCoin.get(), false); }
void GameplayControl::StarFalse() { show(MovingStar.get(), false); }

void GameplayControl::ToastMessageShow(const std::string& msg) {
    setText(ToastText, tu::localize(msg));
    show(badgeOf(ToastText), true);
}

void GameplayControl::hideScessorAnim() {
    if (tu::Animator* a = ScessorAnim.get()) a->gameObject()->setActive(false);
}

void GameplayControl::CongratulationPanelActive(int num) {
    // The panel holds a round that runs (or is about to raise a line); a lost or paused round keeps its state.
    GameState s = GameManager::state;
    if (s == GameState::PLAYING || s == GameState::Delay) GameManager::state = GameState::MyState;
    playSound("TROPHY");
    if (tu::Object* panel = CongratulationPanel.get()) {
        if (tu::Object* holder = panel->child(1))
            if (auto* img = holder->get<tu::Image>()) {
                int pic = blockSpritesDatabase.picture(num);
                img->sprite = pic >= 0 ? pic : num;
            }
        panel->setActive(true);
    }
    if (AdsManager::instance) AdsManager::instance->ShowInterstitialAd();
}

void GameplayControl::CongratulationPanelPlay() {
    show(CongratulationPanel.get(), false);
    ResumeGame();  // an armed power-up or a clearing routine may still hold the round
}
