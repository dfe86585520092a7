// Cell neighbour links and inspection.
#include "board/cell.h"

#include "board/gameplay_control.h"

// Links are worked out from x and y, which must be set first. The board size decides the edges,
// while the lookup also checks the real vector sizes, so a short or unfilled grid gives none.
void Cell::linkAround(const CellGrid& cells, int32_t boardW, int32_t boardH) {
    auto at = [&](int32_t cx, int32_t cy) -> tu::Handle<Cell> {
        if (cx < 0 || cy < 0 || size_t(cx) >= cells.size() || size_t(cy) >= cells[size_t(cx)].size()) return {};
        return cells[size_t(cx)][size_t(cy)];
    };
    cellUp = y < boardH - 1 ? at(x, y + 1) : tu::Handle<Cell>();
    cellDown = y >= 1 ? at(x, y - 1) : tu::Handle<Cell>();
    cellLeft = x >= 1 ? at(x - 1, y) : tu::Handle<Cell>();
    cellRight = x < boardW - 1 ? at(x + 1, y) : tu::Handle<Cell>();
}

void Cell::GetAroundCell() {
    // Without a controller the old links stay; cells added to the grid later need another call.
    if (GameplayControl* gc = GameplayControl::instance) linkAround(gc->Cells, gc->boardW, gc->boardH);
}

void Cell::inspect(tu::Inspector& in) {
    in.field("x", x);
    in.field("y", y);
    in.op("GetAroundCell", [this] { GetAroundCell(); });
}
