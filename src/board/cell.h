// One board square: its column and row, its four neighbours and the block registered on it.
//
// A cell and its block name each other while the block rests on (or is registered ahead on) the cell; every move
// releases the old cell and claims the new one. The main game links `block`, the tutorial links `tBlock`. Links
// are handles, so a block destroyed without releasing its cell reads as none from the next frame on.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/runtime.h"

class Block;
class TutorialBlock;
class Cell;

/// The board grid, indexed Cells[x][y] (column x 0..boardW-1, row y 0..boardH-1, row 0 at the bottom).
using CellGrid = std::vector<std::vector<tu::Handle<Cell>>>;

class Cell : public tu::Component {
public:
    TU_COMPONENT(Cell)
    tu::Handle<Cell> cellUp, cellDown, cellLeft, cellRight;  // none at the board's edge
    int32_t x = 0;
    int32_t y = 0;
    tu::Handle<Block> block;           // main-game block registered here
    tu::Handle<TutorialBlock> tBlock;  // tutorial tile registered here

    /// Links the four neighbours in the main board (GameplayControl::instance->Cells).
    void GetAroundCell();
    /// The same against the tutorial controller's grid; defined with the tutorial (src/tutorial/).
    void GetAroundCellTut();
    /// The one neighbour rule both boards use: no wrap, none past an edge.
    void linkAround(const CellGrid& cells, int32_t boardW, int32_t boardH);

    void inspect(tu::Inspector& in) override;
};
