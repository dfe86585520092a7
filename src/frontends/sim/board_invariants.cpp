// The board's invariants for the soak, checked after any frame: the block list, the cells, the joins and the
// pool agree, one timeline runs, and the saved record parses.
#include <set>

#include "board/gameplay_control.h"
#include "frontends/sim/soak.h"
#include "platform/prefs.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace sim {

// Checks that the board's separate records of the same blocks agree, and lists the blocks'
// positions and IDs. The check collects the pooled objects first, then walks the block list, then
// the grid, since each later pass looks up what an earlier one collected. It stops at the first
// disagreement with the reason in why, which is untouched when everything holds. With no board in
// play, only the pool and the saved record are checked. The verdict on the saved record is kept
// between calls.
std::vector<BlockView> boardBlocks() {
    std::vector<BlockView> out;
    if (GameplayControl* gc = GameplayControl::instance)
        for (auto& h : gc->listAllBlocks)
            if (const Block* b = h.get()) {
                tu::Vec3 p = b->gameObject()->position();
                out.push_back({p.x, p.y, b->ID()});
            }
    return out;
}

bool checkInvariants(std::string& why) {
    std::vector<tu::Object*> queued = SimplePool::queuedCopies();
    // The same copies as a set, so that each listed block and the block of a failing cell can be
    // looked up directly.
    std::set<const tu::Object*> inQueue(queued.begin(), queued.end());
    for (tu::Object* o : queued)
        if (o->activeSelf()) {
            why = "a pool queue holds an active copy: " + o->name;
            return false;
        }
    if (GameplayControl* gc = GameplayControl::instance) {
        std::set<const Block*> listed;
        for (auto& h : gc->listAllBlocks) {
            const Block* b = h.get();
            if (!b) {
                why = "the block list holds a destroyed block";
                return false;
            }
            // insert gives false in second when the pointer is already there, so one pass both
            // finds duplicates and builds the set that the grid and selection checks use.
            if (!listed.insert(b).second) {
                why = "a block is listed twice";
                return false;
            }
            const tu::Object* o = b->gameObject();
            if (!o->activeInHierarchy() || inQueue.count(o)) {
                why = "a listed block is inactive or waiting in the pool";
                return false;
            }
            // The map is keyed by the game object's id, not by the block's ID(); an entry under
            // the right key that leads to another block fails as well.
            auto it = gc->AllBlocksDict.find(o->id());
            if (it == gc->AllBlocksDict.end() || it->second.get() != b) {
                why = "a listed block is missing from the transform map";
                return false;
            }
            if (!tu::finite(o->position())) {
                why = "a block's position is not finite";
                return false;
            }
            // Moving blocks are exempt, and so is a resting block with no cell. The grid pass
            // below tests the link from the other side and makes no exception for movement.
            if (!b->isMoving && b->cell && b->cell->block.get() != b) {
                why = "a resting block names a cell that does not name it back";
                return false;
            }
            // Joins must be mutual: if A lists B, B must list A. An empty handle in the list
            // leaves back false, so it fails here too.
            for (auto& p : b->listAllBlocksAttachTo) {
                const Block* q = p.get();
                bool back = false;
                if (q)
                    for (auto& r : q->listAllBlocksAttachTo) back = back || r.get() == b;
                if (!back) {
                    why = "a join is one-sided";
                    return false;
                }
            }
        }
        std::set<const Block*> registered;
        for (auto& column : gc->Cells)
            for (auto& ch : column) {
                const Cell* c = ch.get();
                const Block* b = c ? c->block.get() : nullptr;
                if (!b) continue;
                if (b->cell.get() != c) {
                    why = "cell (" + std::to_string(c->x) + "," + std::to_string(c->y) +
                          ") names a block that does not name it back";
                    return false;
                }
                if (!registered.insert(b).second) {
                    why = "a block is registered on two cells";
                    return false;
                }
                // Reached when cell and block name each other but the list lacks the block; the
                // message adds its movement, activity and pool state to show how it got left
                // behind.
                if (!listed.count(b)) {
                    why = "cell (" + std::to_string(c->x) + "," + std::to_string(c->y) + ") names block " +
                          b->gameObject()->name + " (ID " + std::to_string(b->ID()) + (b->isMoving ? ", moving" : "") +
                          (b->gameObject()->activeInHierarchy() ? ", active" : ", inactive") +
                          (inQueue.count(b->gameObject()) ? ", pooled" : "") + ") that is not in the block list";
                    return false;
                }
            }
        if (const Block* sel = gc->blockSelected.get(); sel && !listed.count(sel)) {
            why = "the dragged block is not in the block list";
            return false;
        }
        if (gc->timelineCycles() > 1) {
            why = "more than one timeline cycle runs";
            return false;
        }
    }
    // The stored record is parsed again only when its text changes.
    static std::string checkedText;
    // Starts true to match the empty checkedText: an empty record counts as valid and is never
    // parsed.
    static bool checkedOk = true;
    std::string data = tu::prefs().getString(GameManager::kDataKey);
    if (data != checkedText) {
        checkedText = data;
        checkedOk = data.empty() || DataSaveModule::fromJson(data).has_value();
    }
    // Tested outside the branch above, so a bad record fails every call until its text changes,
    // not just the first.
    if (!checkedOk) {
        why = "the saved record does not parse";
        return false;
    }
    return true;
}

}  // namespace sim
