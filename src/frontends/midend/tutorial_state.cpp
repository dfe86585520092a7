// The runner's view of the tutorial scene: the cells' tile links and the lesson's step and tiles.
#include <cmath>

#include "frontends/midend/state.h"
#include "tutorial/tutorial_manager.h"

namespace tu::midend {

namespace {

// Copies the live tutorial scene into the JSON object it is given. It reads the scene from two
// sides, the grid's cells with the block each one names and the block list with the cells each
// block names, so a reader can compare the two. The selected block is added last, and without a
// tutorial manager the object is left as it was.
nlohmann::json where(const tu::Handle<Cell>& h) { return cellXY(h.get()); }

}  // namespace

void addTutorialState(nlohmann::json& s) {
    TutorialManager* tm = TutorialManager::instance;
    if (!tm) return;
    // A cell that still names a destroyed block is reported as empty.
    s["cells"] = cellGrid(tm->Cells, [](const Cell& c) -> std::optional<int> {
        const TutorialBlock* b = c.tBlock.get();
        if (b && !b->isDestroyed()) return b->ID();
        return std::nullopt;
    });
    nlohmann::json blocks = nlohmann::json::array();
    for (auto& h : tm->listAllBlocks) {
        const TutorialBlock* b = h.get();
        // Empty handles are skipped, so the array can be shorter than the list: match entries by
        // id, not by index.
        if (!b) continue;
        tu::Vec3 p = b->gameObject()->position();
        blocks.push_back({{"id", b->ID()},
                          {"cell", where(b->cell)},
                          {"canMove", b->canMove},
                          {"preCell", where(b->preCell)},
                          {"desCell", where(b->desCell)},
                          {"pos", nlohmann::json::array({round3(p.x), round3(p.y)})},
                          {"moving", b->isMoving}});
    }
    s["tutorial"] = {{"tutorialIndex", tm->tutorialIndex}, {"blocks", blocks}};
    if (const TutorialBlock* sel = tm->blockSelected.get()) {
        tu::Vec3 p = sel->gameObject()->position();
        s["selected"] = {{"cell", where(sel->cell)}, {"pos", nlohmann::json::array({round3(p.x), round3(p.y)})}};
    } else {
        s["selected"] = nullptr;
    }
}

}  // namespace tu::midend
