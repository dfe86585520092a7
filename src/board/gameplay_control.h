// The main-game controller: the board and its blocks, the drag, the round flow with its rising lines and loss,
// the power-ups, score and coins, and the timeline that raises a line each time its bar runs out.
//
// Ownership. The controller owns the 48 cells (built once per scene load, at its first frame, and kept), the list
// of live blocks and the map from a block object's id to its block. Blocks, cells, lines and effects are pool
// copies; blocks that merge away or are destroyed by power-ups are destroyed outright, clearing the board returns
// them to the pool. All rules act on GameManager::state (PLAYING, MyState, Delay, ...); the saved record is
// GameManager::dataSave and is written back at once after every change of coins or stocks.
//
// Sources by concern: gameplay_control.cpp (life cycle, drag step, fixtures, inspection), merging.cpp (merge
// pass, joins, destruction), round_flow.cpp (round start, lines, gravity and rising passes, loss, pause, clear),
// powerups.cpp (score, coins, star meter, power-ups, toast, milestone panel), timeline.cpp (timeline cycle,
// next-line button); the templates are in board_templates.cpp. The tutorial reuses the block mechanics, the drag
// step and the board building (block_mechanics.h) and the templates (board_templates.h).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/block.h"
#include "board/cell.h"
#include "board/databases.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

class GameplayControl : public tu::Component {
public:
    TU_COMPONENT(GameplayControl)

    // --- board (fields in the design's order) ---------------------------------------------------------------
    PrefapsDatabase prefapsDatabase;
    BlockSpritesDatabase blockSpritesDatabase;
    static inline GameplayControl* instance = nullptr;
    tu::Handle<tu::Object> CongratulationPanel;  // milestone panel; child 1 carries an image
    tu::Handle<tu::Object> board;                // parent of every cell and block; the board's reference point
    CellGrid Cells;                              // Cells[x][y]
    int32_t boardW = 6;
    int32_t boardH = 8;
    int32_t levelMax = 3;  // new lines draw IDs in [0, levelMax)
    std::vector<tu::Handle<Block>> listAllBlocks;
    std::vector<tu::Handle<Cell>> listAllCell;
    float maxBoardX = 0, minBoardX = 0, maxBoardY = 0, minBoardY = 0;
    std::unordered_map<int, tu::Handle<Block>> AllBlocksDict;  // block object id -> block
    tu::Handle<tu::Image> ImageFilled;                         // star meter fill
    tu::Handle<Block> blockSelected;                           // the dragged block, or none
    float filled = 0;                                          // star points (whole numbers)
    tu::Handle<tu::Image> iTimelineProgress;
    tu::Handle<tu::Text> tScore, tBest, tWinCount, MainHighscore, MainTotalCoins, gamplayCoins;
    int32_t _score = 0;
    tu::Handle<tu::Object> MovingStar, MovingCoin, BoostBg;
    bool booast = false;  // star power-up armed
    bool bomb = false;    // bomb armed
    tu::Handle<tu::Text> BombCountText, ScessorsCountText, StarCountText, TimeCountText;
    tu::Handle<tu::Text> BombPriceText, ScessorsPriceText, TimePriceText;
    tu::Handle<tu::Object> filledStar;
    tu::Handle<tu::Animator> ScessorAnim;
    tu::Handle<tu::Text> ToastText;  // its parent object is the toast
    int32_t coin = 0;                // coin total as the game screen knows it
    int32_t roundCount = 0;          // timeline cycles started in the round
    int32_t adCount14 = -1, adCount19 = -1;
    int32_t currentCoin = 0;  // coins earned this round
    bool coinStart = false;   // true once the first timeline cycle of the scene ran out
    tu::Vec3 mousePos{};
    std::vector<tu::Handle<Block>> listBlockCheck;
    tu::RoutineHandle timelineRoutine;
    tu::WaitSeconds wf01s{0.1};
    tu::Handle<tu::Button> nextButton;
    float nextButtonWaitTime = 5;  // set by the scene
    tu::RoutineHandle enableNextButton;

    // Prices of the paid power-ups when their stock is empty (coins).
    static constexpr int32_t kBombPrice = 75;
    static constexpr int32_t kTimePrice = 25;
    static constexpr int32_t kScessorsPrice = 35;

    // --- life cycle -----------------------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void OnEnable() override { AfterEnable(); }
    void OnDestroy() override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;
    void inspect(tu::Inspector& in) override;

    void CreateBoard();

    // --- score ----------------------------------------------------------------------------------------------
    int32_t Score() const { return _score; }
    void Score(int32_t value);

    // --- merging and joins (merging.cpp) ----------------------------------------------------------------------
    void AllBlockMerge();
    void Attach2Block(Block* bl1, Block* bl2);
    void UnAttach(Block* bl);
    /// UnAttach; with `restFreed` false a partner no longer moved by the drag or its carrier is left to the caller,
    /// which starts its next motion (a merge settles the vanishing block's partners into their nearest cells).
    void breakJoins(Block* bl, bool restFreed);
    void BlockDestroy(Block* b);
    /// True if any block of listAllBlocks is moving (held, carried, or in a motion of its own).
    bool movingFlag() const;

    // --- round flow (round_flow.cpp) -------------------------------------------------------------------------
    void StartNewGame();
    void AllBlocksMoveDown();
    void MyAllBlocksMoveDown();
    void Lose();
    void ClearLevel();
    void Pause();
    void PauseGame();
    void ResumeGame();
    void HomeClick();
    void AfterEnable();

    // --- power-ups, score and coins (powerups.cpp) -------------------------------------------------------------
    void RefreshPowerCount();
    void FilledImage();
    void StarCountIncrease(int amount);
    void BombCountIncrease(int amount);
    void TimeCountIncrease(int amount);
    void ScessorsCountIncrease(int amount);
    void StarClick();
    void BombCountDecrease();
    void TimeCountDecrease();
    void ScessorsCountDecrease();
    void BombClick();
    void DestroyBlockList(Block* targetBLock, int row, int column);
    void DestroyBlockListBomb(Block* targetBLock, int row, int column);
    void CoinMovingFun(tu::Vec3 position);
    void StarMoveFun(tu::Vec3 position);
    void ToastMessageShow(const std::string& msg);
    void CongratulationPanelActive(int num);
    void CongratulationPanelPlay();

    // --- timeline (timeline.cpp) ------------------------------------------------------------------------------
    void TimerReset();
    void next_button_pressed();
    /// Timeline cycle routines running now (at most one; for invariant checks).
    int timelineCycles() const;

    // --- drag (gameplay_control.cpp) ------------------------------------------------------------------------
    void MoveBlockSelected();

    // --- fixtures for the headless runner and tests -----------------------------------------------------------
    /// Empties the board: cell links cleared, block motions ended, blocks unattached and returned to the pool,
    /// the block list emptied (and the selection dropped); routines, state and counters stay.
    void fixtureClear();
    /// Places a block at rest on cell (x, y) with `id` and optionally a coin. False when (x, y) is off the board or
    /// taken.
    bool fixtureBlock(int x, int y, int id, bool withCoin);
    /// Joins the blocks on (x, y) and (x + 1, y), the left one the attach parent. False when either is missing.
    bool fixturePair(int x, int y);

private:
    // round_flow.cpp
    void AddNewLine();
    void MoveAllUp();
    void setPlaying();
    void AllBlockDown();
    void returnBlocksToPool();
    /// Play that comes back to PLAYING while the application has no focus pauses, as losing the focus would have.
    void pauseIfUnfocused();
    bool appFocused_ = true;  // the application's focus as last reported
    // merging.cpp
    void MergeUpDown(Block* temp);
    void BlockDestroyParticle(Block* bl);
    // powerups.cpp
    void RefreshScore();
    void CoinFalse();
    void StarFalse();
    int32_t scissorCountCheck() const;
    bool destroyBlockAt(int x, int y);
    /// Takes one from `stock`, or else `price` coins; false (with the toast) when neither is there.
    bool buyPowerUp(int32_t& stock, int32_t price);
    void starStockFromMeter();
    void putBackUnaimablePowerUp();
    tu::Routine BlockDestroyBomb(tu::Handle<Block> targetBlock, int X, int Y);
    tu::Routine starRoutine(tu::Handle<Block> targetBlock, int x, int y);
    tu::Routine scissorsRoutine();
    Block* nextJoinToCut() const;
    void hideScessorAnim();
    /// Something still holds the round in MyState: an armed bomb or star, a clearing routine, the milestone panel.
    bool roundHeld() const;
    bool powerUpControlsAct() const;
    void disarmPowerUps();
    tu::RoutineHandle clearingRoutine_;  // the bomb, star or scissors routine under way
    enum class Paid { Nothing, Stock, Coins };
    Paid lastPaid_ = Paid::Nothing;  // what the last purchase took
    Paid bombPaid_ = Paid::Nothing;  // what the armed bomb took
    // timeline.cpp
    void restBoardForLine();
    tu::Routine TimeLineCounter();
    tu::Routine enableNextButton_enum();
    void startTimelineCycle();
    void showNextButton();                   // interactable while its wait is over and a tap would raise a line
    bool nextReady_ = false;                 // the control's wait after the last line is over
    std::vector<tu::RoutineHandle> cycles_;  // every cycle started, for timelineCycles()
    uint64_t clearCount_ = 0;                // ClearLevel calls; a cycle or button press does not restart after one
};
