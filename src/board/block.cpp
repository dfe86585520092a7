// The main game's block: press handler, rest snap, the vertical and overlap merges and their common core.
#include "board/block.h"

#include <algorithm>

#include "board/gameplay_control.h"
#include "platform/log.h"
#include "shell/audio_manager.h"
#include "shell/data_save_module.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace {

// Handles a block's press, its snap back to its cell and its merging with an equal block. MyMerge
// and OnTriggerStay each check their own conditions and then share mergeInto, where this block
// disappears and the other one takes the next ID. The destroyed flag is set early in a merge, so a
// block already merged away is refused by both entry points. GameplayControl holds the shared
// state: the selected block, the block list, the score and the armed power-ups.
constexpr float kOverlapMergeDistance = 0.6f;  // centre distance at which a moving block merges into a resting one

void playVoiced(const char* name, const char* voice) {
    if (AudioManager::instance) AudioManager::instance->PlaySound(name, voice);
}

bool lists(const std::vector<tu::Handle<Block>>& list, const Block* b) {
    return std::any_of(list.begin(), list.end(), [b](const tu::Handle<Block>& h) { return h.get() == b; });
}

// Leaves the list unchanged when the block is not in it, so callers need not check first.
void removeFirst(std::vector<tu::Handle<Block>>& list, const Block* b) {
    auto it = std::find_if(list.begin(), list.end(), [b](const tu::Handle<Block>& h) { return h.get() == b; });
    if (it != list.end()) list.erase(it);
}

}  // namespace

void Block::MyMerge(Block* bl) {
    // Blocks joined to each other never merge, even with equal IDs.
    if (!bl || bl->ID() != id || destroyed || lists(bl->listAllBlocksAttachTo, this)) return;
    // A survivor that itself merged away meanwhile (a column of three equal blocks) would take this block with it.
    if (bl->isDestroyed()) return;
    mergeInto(bl, true);
}

void Block::OnTriggerStay(tu::BoxShape* other) {
    Block* bl = other ? other->gameObject()->get<Block>() : nullptr;
    if (!bl) return;
    float d = tu::distance(gameObject()->position(), bl->gameObject()->position());
    if (bl->ID() != id || destroyed) return;
    // Only the moving block of an overlapping pair gets past this, so the resting one survives and
    // the pair is not merged twice, once from each side.
    if (!(d <= kOverlapMergeDistance && !lists(bl->listAllBlocksAttachTo, this) && !bl->isMoving && isMoving)) return;
    if (bl->isDestroyed()) return;
    mergeInto(bl, false);
}

void Block::mergeInto(Block* bl, bool vertical) {
    GameplayControl* gc = GameplayControl::instance;
    if (!gc) return;
    // The merge's sound speaks in the voice of the tier it makes (a star pair makes none).
    if (AudioManager::instance)
        AudioManager::instance->PlayMerge(vertical ? "SYNTHESIS" : "OTHER", bl->id == board::kStarId ? -1 : bl->id + 1);
    auto partners = listAllBlocksAttachTo;
    gc->UnAttach(bl);
    gc->breakJoins(this, false);  // this block's partners settle into their nearest cells below
    tu::Vec3 here = gameObject()->position();
    SimplePool::Spawn(gc->prefapsDatabase.mergeEffect.get(), bl->gameObject()->position(), 0);

    if (id == board::kStarId && bl->id == board::kStarId) {
        tu::logLine("Star Click");
        gc->FilledImage();
        destroyed = true;
        for (Block* b : {this, bl}) {
            b->releaseCell();
            b->cell = nullptr;
            b->stopMoving();
        }
        removeFirst(gc->listAllBlocks, this);
        removeFirst(gc->listAllBlocks, bl);
        playVoiced("OTHER", "star");
        gc->StarMoveFun(here);
        endMerge(partners);
        tu::Destroy(bl->gameObject());
        tu::Destroy(gameObject());
        tu::logLine(vertical ? "Star in MyMerge ...... -_- " : "Star in Trigger ...... -_- ");
        return;
    }

    destroyed = true;
    int32_t n = bl->id + 1;
    bl->ID(n);
    if (vertical ? (n >= board::kTopTier && n > gc->levelMax) : (n <= board::kTopTier - 1 && n > gc->levelMax))
        gc->levelMax = n;
    releaseCell();
    cell = nullptr;
    stopMoving();
    gc->Score(addSaturated(gc->Score(), n));
    if (bl->isCoined || isCoined) {
        playVoiced("OTHER", "coin");
        gc->CoinMovingFun(here);
        bl->coinCheck(false);
        coinCheck(false);
    }
    removeFirst(gc->listAllBlocks, this);
    if (n > board::kTopTier - 1) {
        gc->adCount19 = addSaturated(gc->adCount19, 1);
        tu::logLine("COUNTDOWN 19: " + std::to_string(gc->adCount19));
        removeFirst(gc->listAllBlocks, bl);
        if (ad19Time != 0 && gc->adCount19 % ad19Time == 0) gc->CongratulationPanelActive(19);
        tu::Destroy(bl->gameObject());
    } else if (n == 14) {
        gc->adCount14 = addSaturated(gc->adCount14, 1);
        tu::logLine("COUNTDOWN 14: " + std::to_string(gc->adCount14));
        if (ad14Time != 0 && gc->adCount14 % ad14Time == 0) gc->CongratulationPanelActive(14);
    }
    for (auto& h : partners)
        if (Block* p = h.get()) p->MoveToNearest();
    endMerge(partners);
    tu::Destroy(gameObject());
}

// Any merge ends the drag, once the merge has made its moves: the block that was held (this one, vanishing, or
// another) comes to rest, and so does a former partner that found no cell to settle into.
void Block::endMerge(const std::vector<tu::Handle<Block>>& partners) {
    for (auto& h : partners)
        if (Block* p = h.get()) p->restIfStill();
    if (GameplayControl* gc = GameplayControl::instance) board::dropDrag(*gc);
}

void Block::AfterDestroy() {
    // Iterates over a copy, so a change to the attachment list during MoveToNearest cannot
    // invalidate the loop.
    auto partners = listAllBlocksAttachTo;
    for (auto& h : partners)
        if (Block* p = h.get()) p->MoveToNearest();
    if (GameplayControl* gc = GameplayControl::instance) gc->AllBlocksMoveDown();
}

void Block::Update() {
    GameplayControl* gc = GameplayControl::instance;
    // Snapping waits while any block is selected, not just this one, so it does not pull against a
    // drag.
    if (!gc || GameManager::state != GameState::PLAYING || gc->blockSelected || isMoving) return;
    // Of the attached blocks only those with attachParent set are placed here; an unattached block
    // is placed only when it is not set.
    if (isAttached) {
        if (attachParent) placeOnCell();
    } else if (!attachParent) {
        placeOnCell();
    }
}

void Block::OnPointerDown() {
    GameplayControl* gc = GameplayControl::instance;
    if (!gc) return;
    GameState s = GameManager::state;
    // A second press is ignored while a block is still selected, which also keeps an armed
    // power-up from firing.
    if ((s != GameState::PLAYING && s != GameState::MyState) || gc->blockSelected) return;
    // An armed power-up fires at the pressed block's cell; a block without a cell (not expected) leaves it armed.
    if (Cell* c = cell.get(); c && gc->booast) {
        gc->DestroyBlockList(this, c->x, c->y);
        gc->booast = false;
    }
    // The cell is read again instead of reusing the earlier pointer, so one cleared by the first
    // power-up is seen as null. With both armed, a single press can fire both.
    if (Cell* c = cell.get(); c && gc->bomb) {
        gc->DestroyBlockListBomb(this, c->x, c->y);
        gc->bomb = false;
    }
    startDrag();
}

void Block::inspect(tu::Inspector& in) {
    inspectMechanics(in);
    in.field("ad14Time", ad14Time);
    in.field("ad19Time", ad19Time);
    in.op("AfterDestroy", [this] { AfterDestroy(); });
}
