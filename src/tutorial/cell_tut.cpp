// Cell neighbour links against the tutorial controller's grid (the same rule as the main board's).
#include "board/cell.h"
#include "tutorial/tutorial_manager.h"

void Cell::GetAroundCellTut() {
    if (TutorialManager* tm = TutorialManager::instance) linkAround(tm->Cells, tm->boardW, tm->boardH);
}
