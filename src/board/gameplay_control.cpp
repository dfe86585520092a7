// GameplayControl's life cycle, the per-frame drag step, the fixtures for the runner and tests, and inspection.
#include "board/gameplay_control.h"

#include <algorithm>
#include <cmath>

#include "shell/game_manager.h"
#include "shell/simple_pool.h"

// Runs the main game's board from scene load to teardown. Waking publishes the controller as the
// shared instance with empty block lists, and starting builds the grid, loads the saved coins and
// stars and sets a repeating merge pass going. From then on two clocks drive play: that timer, and
// the frame update, which moves the held block, lets the others fall when its cell changes and
// ends the drag. The fixtures place blocks directly on the grid that starting built, and the
// inspector table exposes the same state and methods by name.
void GameplayControl::Awake() {
    filled = 0;
    AllBlocksDict.clear();
    listAllBlocks.clear();
    instance = this;
}

// The grid is built before the merge timer is set, so the first pass finds cells in place. The
// coin total is copied from the save once here, while the count for this session begins at zero.
void GameplayControl::Start() {
    CreateBoard();
    currentCoin = 0;
    coin = GameManager::dataSave.totalCoins;
    if (tu::Text* t = gamplayCoins.get()) t->text = std::to_string(coin);
    RefreshPowerCount();
    // Computed in float: a hand-edited star stock must not overflow an int product.
    filled = float(GameManager::dataSave.StarCount) * 5.f;
    // The first pass comes one second after the start and then about ten follow each second, on a
    // timer separate from Update's drag step.
    tu::rt().invokeRepeating(this, "AllBlockMerge", 1.f, 0.1f, [this] { AllBlockMerge(); });
}

// The instance is cleared only while it still names this controller. If another has already woken
// and taken the place, clearing it would leave that one's blocks without a controller, and
// BlockMotion finds the drag and the board through it.
void GameplayControl::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// The shared builder is handed the neighbour-linking method, which is how this board links against
// its own Cells and not the tutorial's grid.
void GameplayControl::CreateBoard() { board::buildBoard(*this, &Cell::GetAroundCell); }

void GameplayControl::Score(int32_t value) {
    _score = value;
    if (tu::Text* t = tScore.get()) t->text = std::to_string(value);
}

void GameplayControl::Update() {
    // These two steps stand ahead of the Delay return, so they run each frame whatever the game
    // state.
    putBackUnaimablePowerUp();
    showNextButton();
    tu::Input& input = tu::rt().input();
    if (input.backDown && GameManager::state == GameState::PLAYING) Pause();
    if (GameManager::state == GameState::Delay) {
        // A line is about to rise: the drag is dropped without a release snap, the held block left at rest.
        board::dropDrag(*this);
        // Leaving here keeps the pointer from moving or releasing anything during Delay. The drop
        // above repeats each frame of it, but after the first the selection is empty and it does
        // nothing.
        return;
    }
    Block* sel = blockSelected.get();
    if (!sel) return;
    mousePos = {input.pointer.x, input.pointer.y, 0};
    MoveBlockSelected();
    // When the held block changes cell, the one it left may have been supporting others, so the
    // gravity pass runs at once.
    if (board::followNearestCell(*sel)) AllBlocksMoveDown();
    // Release comes last: on the frame the pointer lifts, the block has already followed it to its
    // final position and cell.
    if (input.pointerUp) board::release(*this);
}

void GameplayControl::MoveBlockSelected() { board::moveBlockSelected(*this); }

// ------------------------------------------------------------------------------------------------ fixtures

void GameplayControl::fixtureClear() {
    // Cells let go of their blocks first. A pooled block is not destroyed, so its handle would
    // stay valid and fixtureBlock would refuse the cell as taken.
    for (auto& column : Cells)
        for (auto& c : column)
            if (Cell* cl = c.get()) cl->block = nullptr;
    returnBlocksToPool();
    blockSelected = nullptr;
}

// A place off the grid or a cell already holding a block is refused before anything is spawned.
// The column is checked before its rows are measured, since Cells[x] must exist for that.
bool GameplayControl::fixtureBlock(int x, int y, int id, bool withCoin) {
    if (x < 0 || y < 0 || size_t(x) >= Cells.size() || size_t(y) >= Cells[size_t(x)].size()) return false;
    Cell* c = Cells[size_t(x)][size_t(y)].get();
    if (!c || c->block) return false;
    tu::Object* o = SimplePool::Spawn(prefapsDatabase.blockPrefap.get(), c->gameObject()->position(), 0);
    Block* b = o ? o->get<Block>() : nullptr;
    if (!b) return false;
    b->ID(id);
    b->coinCheck(withCoin);
    if (tu::Object* parent = board.get()) o->setParent(parent);
    // A pooled copy can come back with a motion or a moving flag from its earlier use; both are
    // ended before it is registered, so it starts at rest on its cell.
    b->stopMoving();
    b->registerOn(c);
    listAllBlocks.push_back(b);
    // If the id is already present, emplace keeps the existing entry.
    AllBlocksDict.emplace(o->id(), b);
    return true;
}

// Joins the block at (x, y) to the one on its right. Both must exist: on a board five columns
// wide, x = 4 looks for column 5, gets null and returns false with nothing joined.
bool GameplayControl::fixturePair(int x, int y) {
    auto at = [this](int cx, int cy) -> Block* {
        if (cx < 0 || cy < 0 || size_t(cx) >= Cells.size() || size_t(cy) >= Cells[size_t(cx)].size()) return nullptr;
        Cell* c = Cells[size_t(cx)][size_t(cy)].get();
        return c ? c->block.get() : nullptr;
    };
    Block* left = at(x, y);
    Block* right = at(x + 1, y);
    if (!left || !right) return false;
    Attach2Block(left, right);
    return true;
}

int GameplayControl::timelineCycles() const {
    // Handles of finished cycles may still be in the list, so its size is not the answer; only
    // those still running count.
    int n = 0;
    for (const auto& h : cycles_) n += h.running() ? 1 : 0;
    return n;
}

// ------------------------------------------------------------------------------------------------ inspection

void GameplayControl::inspect(tu::Inspector& in) {
    in.object("CongratulationPanel", CongratulationPanel.get());
    in.object("board", board.get());
    in.object("MovingStar", MovingStar.get());
    in.object("MovingCoin", MovingCoin.get());
    in.object("BoostBg", BoostBg.get());
    in.object("filledStar", filledStar.get());
    // The toast is shown by its text's parent object, so the text is tested before it is followed.
    in.object("toast", ToastText ? ToastText->gameObject()->parent() : nullptr);
    in.image("ImageFilled", ImageFilled.get());
    in.image("iTimelineProgress", iTimelineProgress.get());
    in.text("tScore", tScore.get());
    in.text("tBest", tBest.get());
    in.text("tWinCount", tWinCount.get());
    in.text("MainHighscore", MainHighscore.get());
    in.text("MainTotalCoins", MainTotalCoins.get());
    in.text("gamplayCoins", gamplayCoins.get());
    in.text("BombCountText", BombCountText.get());
    in.text("ScessorsCountText", ScessorsCountText.get());
    in.text("StarCountText", StarCountText.get());
    in.text("TimeCountText", TimeCountText.get());
    in.text("BombPriceText", BombPriceText.get());
    in.text("ScessorsPriceText", ScessorsPriceText.get());
    in.text("TimePriceText", TimePriceText.get());
    in.text("ToastText", ToastText.get());
    in.animator("ScessorAnim", ScessorAnim.get());
    in.button("nextButton", nextButton.get());

    in.field("boardW", boardW);
    in.field("boardH", boardH);
    in.field("levelMax", levelMax);
    in.field("maxBoardX", maxBoardX);
    in.field("minBoardX", minBoardX);
    in.field("maxBoardY", maxBoardY);
    in.field("minBoardY", minBoardY);
    in.field("filled", filled);
    in.field("_score", _score);
    in.field("booast", booast);
    in.field("bomb", bomb);
    in.field("coin", coin);
    in.field("roundCount", roundCount);
    in.field("adCount14", adCount14);
    in.field("adCount19", adCount19);
    in.field("currentCoin", currentCoin);
    in.field("coinStart", coinStart);
    in.field("nextButtonWaitTime", nextButtonWaitTime);

    in.opInt("Score", [this](int v) { Score(v); });  // the property's setter (shows the score)
    // These entries call the live methods directly, without Update's state checks, so running one
    // changes the actual game.
    in.op("CreateBoard", [this] { CreateBoard(); });
    in.op("AllBlockMerge", [this] { AllBlockMerge(); });
    in.op("StartNewGame", [this] { StartNewGame(); });
    in.op("AllBlocksMoveDown", [this] { AllBlocksMoveDown(); });
    in.op("MyAllBlocksMoveDown", [this] { MyAllBlocksMoveDown(); });
    in.op("Lose", [this] { Lose(); });
    in.op("ClearLevel", [this] { ClearLevel(); });
    in.op("Pause", [this] { Pause(); });
    in.op("PauseGame", [this] { PauseGame(); });
    in.op("ResumeGame", [this] { ResumeGame(); });
    in.op("HomeClick", [this] { HomeClick(); });
    in.op("AfterEnable", [this] { AfterEnable(); });
    in.op("RefreshPowerCount", [this] { RefreshPowerCount(); });
    in.op("FilledImage", [this] { FilledImage(); });
    in.opInt("StarCountIncrease", [this](int v) { StarCountIncrease(v); });
    in.opInt("BombCountIncrease", [this](int v) { BombCountIncrease(v); });
    in.opInt("TimeCountIncrease", [this](int v) { TimeCountIncrease(v); });
    in.opInt("ScessorsCountIncrease", [this](int v) { ScessorsCountIncrease(v); });
    in.op("StarClick", [this] { StarClick(); });
    in.op("BombCountDecrease", [this] { BombCountDecrease(); });
    in.op("TimeCountDecrease", [this] { TimeCountDecrease(); });
    in.op("ScessorsCountDecrease", [this] { ScessorsCountDecrease(); });
    in.op("BombClick", [this] { BombClick(); });
    in.opInt("CongratulationPanelActive", [this](int v) { CongratulationPanelActive(v); });
    in.op("CongratulationPanelPlay", [this] { CongratulationPanelPlay(); });
    in.op("TimerReset", [this] { TimerReset(); });
    in.op("next_button_pressed", [this] { next_button_pressed(); });
    in.op("MoveBlockSelected", [this] { MoveBlockSelected(); });
    in.op("fixtureClear", [this] { fixtureClear(); });
}
