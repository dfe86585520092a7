// The tutorial controller: builds the board of the main game, places the six tiles of the scripted board and walks
// a new player through the steps of the lesson (one movable tile per step, two dots, a hand hint and a toast),
// then shows the end panel whose control records the tutorial as done and loads the main scene.
//
// Ownership. The controller owns its 48 cells (pool copies, children of `board`), the list of live tiles and the
// map from a tile object's id to its tile; tiles that merge away leave the list and are destroyed. There is no
// game state, timeline, score or coin here. Steps advance from the tiles (their merges and the placement step's
// arrival), each through TutorialSetupCall, which sets the next step up 0.5 s later by the delayed call
// "TutorialStep".
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/cell.h"
#include "board/databases.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "tutorial/tutorial_block.h"

class TutorialManager : public tu::Component {
public:
    TU_COMPONENT(TutorialManager)

    // --- fields, in their documented order ---------------------------------------------------------------------
    tu::Handle<tu::Object> tutorialBlockTemplate;  // the tile template (carries a TutorialBlock)
    PrefapsDatabase prefapsDatabase;               // cellPrefap builds the board; the tiles use mergeEffect
    BlockSpritesDatabase blockSpritesDatabase;
    static inline TutorialManager* instance = nullptr;  // set at the scene's first frame, before any tile exists
    tu::Handle<tu::Object> CongratulationPanel;         // declared; the tutorial has no milestone
    tu::Handle<tu::Object> board;                       // parent of every cell and tile; the board's reference point
    CellGrid Cells;                                     // Cells[x][y]
    int32_t boardW = 6;
    int32_t boardH = 8;
    int32_t levelMax = 3;                                              // declared; not used in the tutorial
    std::vector<tu::Handle<TutorialBlock>> listAllBlocks;              // live tiles, in creation order
    std::unordered_map<int, tu::Handle<TutorialBlock>> AllBlocksDict;  // tile object id -> tile
    std::vector<tu::Handle<Cell>> listAllCell;                         // building order: index x * boardH + y
    tu::Handle<TutorialBlock> blockSelected;                           // the pressed tile, or none
    float maxBoardX = 0, minBoardX = 0, maxBoardY = 0, minBoardY = 0;
    int32_t tutorialIndex = 0;                  // the current step, 0..kSteps
    std::vector<int32_t> TutorialCellList;      // scene data: per step, the index in listAllBlocks of the tile to move
    std::vector<int32_t> TutorialdestCellList;  // scene data: per step, the index in listAllCell of its destination
    tu::Handle<tu::Object> dotImage1;           // marks the movable tile's start cell
    tu::Handle<tu::Object> dotImage2;           // marks the destination cell
    tu::Handle<tu::Text> ToastText;             // the instruction; its parent object is the toast
    tu::Handle<tu::Animator> HandAnim;          // the hand hint, on its own object
    tu::Handle<tu::Object> TutorialEndPanel;    // shown once every step is played
    static inline bool afterTut = false;        // set when the tutorial ends; nothing reads it
    tu::Vec3 mousePos{};                        // pointer in world space, z 0 (the drag step's target)
    std::vector<tu::Handle<TutorialBlock>> listBlockCheck;  // the drag's scratch list

    static constexpr int32_t kSteps = 6;  // steps 0..5 are played; the set-up that finds 6 ends the lesson

    // --- life cycle -------------------------------------------------------------------------------------------
    void Start() override;
    void Update() override;  // the drag of the selected tile (no game state, no back key)
    void OnDestroy() override;
    void inspect(tu::Inspector& in) override;

    // --- operations the tiles and the scene call ----------------------------------------------------------------
    /// Sets the next step up 0.5 s from now (the delayed call "TutorialStep").
    void TutorialSetupCall();
    /// Shows the hand hint of the current step again.
    void HandAnimCall();
    /// The tutorial's merge pass: each tile against the tile registered below it (no state, selection or gravity).
    void AllBlockMerge();
    void ToastMessageShow(const std::string& msg);
    void ToastMessageHide();
    /// The end panel's control: records the tutorial as done ("Tut" = 1) and loads the main scene.
    void StartGame();

private:
    void TutorialStep();
    void MoveBlockSelected();
    void MergeUpDown(TutorialBlock* temp);
    void CreateBoard();
    void AddNewLine();
    /// The hand's object shown and its trigger "Tut<n>" for the current step.
    void showHand();
    void setToastText(const std::string& s);
    void placeAt(const tu::Handle<tu::Object>& o, tu::Object* where);
};
