// The runner's view of the tutorial scene: the cells' tile links and the lesson's step and tiles.
#include <cmath>

#include "frontends/sim/sim_state.h"
#include "tutorial/tutorial_manager.h"

namespace sim {

namespace {

// Writes the tutorial's tiles into the dump twice, once as a grid of IDs by cell and once as a
// list with each tile's own links, so the two sides of a link can be compared. Positions are
// rounded to three decimals, 1.23456 becoming 1.235.
double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

nlohmann::json where(const tu::Handle<Cell>& h) {
    const Cell* c = h.get();
    // A tile with no such cell gets null, so the key is present either way.
    return c ? nlohmann::json::array({c->x, c->y}) : nlohmann::json();
}

}  // namespace

void addTutorialState(nlohmann::json& s) {
    TutorialManager* tm = TutorialManager::instance;
    // Without a tutorial, s gains neither "cells" nor "tutorial".
    if (!tm) return;
    nlohmann::json cells = nlohmann::json::array();
    for (auto& column : tm->Cells) {
        nlohmann::json col = nlohmann::json::array();
        for (auto& c : column) {
            const TutorialBlock* b = c ? c->tBlock.get() : nullptr;
            // Empty cells and destroyed tiles both push null, which keeps each entry at its row's
            // index.
            col.push_back(b && !b->isDestroyed() ? nlohmann::json(b->ID()) : nlohmann::json());
        }
        cells.push_back(col);
    }
    s["cells"] = cells;
    nlohmann::json blocks = nlohmann::json::array();
    for (auto& h : tm->listAllBlocks) {
        const TutorialBlock* b = h.get();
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
}

}  // namespace sim
