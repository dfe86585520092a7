// Round flow: round start, the line step with its loss test, the rising and gravity passes, losing, clearing the
// board, pause, the home action and the delayed menu refresh.
#include <algorithm>
#include <climits>

#include "board/gameplay_control.h"
#include "platform/log.h"
#include "platform/random.h"
#include "screens/popup_menu.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "services/cloud_services_script.h"
#include "shell/audio_manager.h"
#include "shell/game_manager.h"
#include "shell/match_time.h"
#include "shell/simple_pool.h"

namespace {
constexpr int32_t kStartLevelMax = 3;
constexpr int32_t kStartHeart = 2;
constexpr float kSetPlayingDelay = 0.1f;
constexpr float kRefreshScoreDelay = 0.1f;
constexpr int32_t kStarChanceOutOf = 5;  // a star column gets its star unless a draw in [0, 5) is 0

void playSound(const char* name) {
    if (AudioManager::instance) AudioManager::instance->PlaySound(name);
}
}  // namespace

void GameplayControl::StartNewGame() {
    MatchTime::StartTime();
    GameManager::LoadData();
    roundCount = 0;
    adCount14 = -1;
    adCount19 = -1;
    currentCoin = 0;
    if (PopupMenu::instance) PopupMenu::instance->secondChanceUsed = false;
    coin = GameManager::dataSave.totalCoins;
    if (tu::Text* t = gamplayCoins.get()) t->text = std::to_string(coin);
    filled = float(GameManager::dataSave.StarCount) * 5.f;
    RefreshPowerCount();
    if (tu::Text* t = tBest.get()) t->text = std::to_string(GameManager::dataSave.bestScore);
    if (tu::Text* t = tWinCount.get()) t->text = "x " + std::to_string(GameManager::dataSave.winCount);
    Score(0);
    GameManager::heart = kStartHeart;
    // A power-up armed in an earlier round belongs to that round: the new one must not open with a free shot.
    disarmPowerUps();
    GameManager::state = GameState::PLAYING;
    // The menu's START FROM choice: the round's lines draw from the chosen range at once.
    levelMax = std::max(kStartLevelMax, GameManager::startFromLevel);
    CloudServicesScript::SeedRound();  // before the first line: a shared board's round is dealt from its seed
    AddNewLine();
    AddNewLine();
    startTimelineCycle();
    if (enableNextButton) tu::StopCoroutine(enableNextButton);
    if (tu::Button* b = nextButton.get()) b->interactable = false;
}

void GameplayControl::AddNewLine() {
    for (auto& h : listAllBlocks) {
        Block* b = h.get();
        Cell* c = b ? b->cell.get() : nullptr;
        if (c && c->y == boardH - 1) {
            // A line step from the timeline runs in Delay; Lose acts only in PLAYING.
            GameManager::state = GameState::PLAYING;
            GameManager::SaveData();
            Lose();
            return;
        }
    }
    int32_t starColumn = tu::Random::range(0, boardW);
    int32_t pairColumn = tu::Random::range(1, boardW);
    int32_t coinColumn = coinStart ? tu::Random::range(0, boardW) : 0;
    tu::Object* boardObj = board.get();
    tu::Vec3 origin = boardObj ? boardObj->position() : tu::Vec3{};
    Block* previous = nullptr;
    for (int32_t i = 0; i < boardW; ++i) {
        tu::Vec3 at{origin.x - float(boardW / 2) + 0.5f + float(i), origin.y - float(boardH / 2) - 0.5f, 0};
        tu::Object* o = SimplePool::Spawn(prefapsDatabase.blockPrefap.get(), at, 0);
        Block* b = o ? o->get<Block>() : nullptr;
        if (!b) return;  // a scene without a block template: nothing to place
        b->ID(tu::Random::range(0, levelMax));
        if (boardObj) o->setParent(boardObj);
        listAllBlocks.push_back(b);
        AllBlocksDict.emplace(o->id(), b);
        if (i == pairColumn && previous) Attach2Block(previous, b);
        previous = b;
        if (i == starColumn && !b->isAttached && tu::Random::range(0, kStarChanceOutOf) != 0) {
            b->ID(board::kStarId);
            previous = nullptr;
        }
        b->coinCheck(coinStart && coinColumn != starColumn && i == coinColumn);
    }
    MoveAllUp();
    tu::rt().invoke(this, "setPlaying", kSetPlayingDelay, [this] { setPlaying(); });
}

void GameplayControl::MoveAllUp() {
    auto y = [](const tu::Handle<Block>& h) {
        const Block* b = h.get();
        return b ? b->gameObject()->position().y : -1e30f;
    };
    std::stable_sort(listAllBlocks.begin(), listAllBlocks.end(),
                     [&](const tu::Handle<Block>& a, const tu::Handle<Block>& b) { return y(b) < y(a); });
    for (size_t i = 0; i < listAllBlocks.size(); ++i)
        if (Block* b = listAllBlocks[i].get()) b->MoveUp();
}

namespace {
void sortByRow(std::vector<tu::Handle<Block>>& list) {
    auto row = [](const tu::Handle<Block>& h) {
        const Block* b = h.get();
        const Cell* c = b ? b->cell.get() : nullptr;
        return c ? c->y : INT_MIN;
    };
    // Insertion sort: stable like std::stable_sort but without its scratch buffer (the gravity pass runs every
    // 0.1 s and the list holds at most a few dozen blocks, nearly sorted already).
    for (size_t i = 1; i < list.size(); ++i) {
        tu::Handle<Block> h = list[i];
        int r = row(h);
        size_t j = i;
        for (; j > 0 && row(list[j - 1]) > r; --j) list[j] = list[j - 1];
        list[j] = h;
    }
}
bool partnerOf(const Block* sel, const Block* b) {
    return std::any_of(sel->listAllBlocksAttachTo.begin(), sel->listAllBlocksAttachTo.end(),
                       [b](const tu::Handle<Block>& h) { return h.get() == b; });
}
}  // namespace

void GameplayControl::AllBlocksMoveDown() {
    sortByRow(listAllBlocks);
    for (size_t i = 0; i < listAllBlocks.size(); ++i) {
        Block* b = listAllBlocks[i].get();
        if (!b || (b->isAttached && !b->attachParent)) continue;
        Block* sel = blockSelected.get();
        if (sel && (b == sel || partnerOf(sel, b))) continue;
        b->MoveDown(true);
    }
}

void GameplayControl::MyAllBlocksMoveDown() {
    if (GameManager::state != GameState::PLAYING) return;
    sortByRow(listAllBlocks);
    for (size_t i = 0; i < listAllBlocks.size(); ++i) {
        Block* b = listAllBlocks[i].get();
        if (b && !b->isMoving && !blockSelected) b->MoveDown(true);
    }
}

void GameplayControl::AllBlockDown() { AllBlocksMoveDown(); }

// The line step's return to play ends Delay only: a power-up, the milestone panel, a pause or a loss that took the
// round in the meantime keeps it.
void GameplayControl::setPlaying() {
    if (GameManager::state != GameState::Delay) return;
    GameManager::state = GameState::PLAYING;
    pauseIfUnfocused();
}

void GameplayControl::Lose() {
    if (GameManager::state != GameState::PLAYING) return;
    tu::logLine("Lose");
    int32_t seconds = MatchTime::StopTime();
    if (AttributionManager::instance)
        AttributionManager::instance->customEvent(AttributionManager::MATCH_DURATION, std::to_string(seconds));
    bool used = PopupMenu::instance && PopupMenu::instance->secondChanceUsed;
    bool videoReady = AdsManager::instance && AdsManager::instance->isRewardedVideoReady();
    if (!used && videoReady) {
        GameManager::state = GameState::CONTINUE;
        GameManager::ShowPopup(PopupName::POPUP_CONTINUE);
    } else {
        GameManager::state = GameState::LOSE;
        GameManager::OpenWindow(WindowName::WINDOW_MENU);
        GameManager::ShowPopup(PopupName::POPUP_LOSE);
    }
    if (PopupMenu::instance) PopupMenu::instance->secondChanceUsed = true;
}

void GameplayControl::returnBlocksToPool() {
    // Every block leaves the board: none of them comes to rest on a cell as its join is broken.
    board::haltAll(*this);
    for (auto& h : listAllBlocks) {
        Block* b = h.get();
        if (!b) continue;
        UnAttach(b);
        b->cell = nullptr;
        SimplePool::Despawn(b->gameObject());
    }
    listAllBlocks.clear();
}

void GameplayControl::ClearLevel() {
    for (auto& column : Cells)
        for (auto& c : column)
            if (Cell* cl = c.get()) cl->block = nullptr;
    returnBlocksToPool();
    // A block still held by the pointer went back to the pool with the others; the drag must not carry a
    // pooled copy on into the next round (it would register it on a cell).
    blockSelected = nullptr;
    tu::StopAllCoroutines(this);
    hideScessorAnim();  // the scissors stop where they stand, and their animation with them
    // The cleared round's pending return to PLAYING must not fire into the menu or a popup.
    tu::rt().cancelInvoke(this, "setPlaying");
    ++clearCount_;
}

void GameplayControl::Pause() {
    playSound("OTHER");
    if (GameManager::state != GameState::PLAYING) return;
    tu::rt().timeScale = 0;
    GameManager::state = GameState::PAUSING;
    GameManager::ShowPopup(PopupName::POPUP_PAUSE);
}

void GameplayControl::PauseGame() { GameManager::state = GameState::MyState; }

// Ends a hold only when nothing else holds the round (a milestone panel opened during a clearing routine, say).
void GameplayControl::ResumeGame() {
    if (GameManager::state != GameState::MyState || roundHeld()) return;
    GameManager::state = GameState::PLAYING;
    pauseIfUnfocused();
}

// The focus handler pauses only a round in PLAYING; focus lost in Delay or MyState (a line step, a clearing routine,
// the milestone panel) is remembered, so the bar does not run on with nobody there once play comes back.
void GameplayControl::OnApplicationFocus(bool focused) {
    appFocused_ = focused;
    bool adOnScreen = AdsManager::instance && AdsManager::instance->showingAd;
    if (!focused && GameManager::state == GameState::PLAYING && !adOnScreen) Pause();
}

void GameplayControl::pauseIfUnfocused() {
    bool adOnScreen = AdsManager::instance && AdsManager::instance->showingAd;
    if (!appFocused_ && GameManager::state == GameState::PLAYING && !adOnScreen) Pause();
}

void GameplayControl::HomeClick() {
    if (_score > GameManager::dataSave.bestScore) GameManager::dataSave.bestScore = _score;
    GameManager::SaveData();
    playSound("OTHER");
    tu::rt().timeScale = 1;
    ClearLevel();
    GameManager::HidePopup(PopupName::POPUP_PAUSE);
    GameManager::state = GameState::MENU;
    GameManager::ShowPopup(PopupName::POPUP_MENU);
    GameManager::OpenWindow(WindowName::WINDOW_MENU);
}

void GameplayControl::AfterEnable() {
    tu::rt().invoke(this, "RefreshScore", kRefreshScoreDelay, [this] { RefreshScore(); });
}
