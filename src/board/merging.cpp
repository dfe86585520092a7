// The merge pass, joins between neighbouring blocks of a line, and the removal of single blocks by power-ups.
#include <algorithm>

#include "board/gameplay_control.h"
#include "shell/audio_manager.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace {
constexpr float kMergeSlideTime = 0.05f;  // the upper block slides onto the lower one before merging
}

// Starts the merges, then lets the board fall. The pass does nothing during a drag or outside
// PLAYING. An attached block is never taken as the upper one, though the block below it may be
// attached. Gravity follows only if no listed block is moving once the pass is done.
void GameplayControl::AllBlockMerge() {
    if (GameManager::state != GameState::PLAYING || blockSelected) return;
    for (size_t i = 0; i < listAllBlocks.size(); ++i) {
        Block* b = listAllBlocks[i].get();
        if (b && !b->isAttached) MergeUpDown(b);
    }
    if (!movingFlag()) AllBlocksMoveDown();
}

// Looks one cell down through the cell links: a block with ID 4 on (2, 3) merges into the one on
// (2, 2) only if that also has ID 4. The merge itself waits for the end of the slide.
void GameplayControl::MergeUpDown(Block* temp) {
    if (!temp) return;
    Cell* c = temp->cell.get();
    Cell* below = c ? c->cellDown.get() : nullptr;
    Block* b = below ? below->block.get() : nullptr;
    if (!b || b->ID() != temp->ID() || GameManager::state != GameState::PLAYING) return;
    // The callback holds handles, not pointers, because either block may be gone when the slide
    // ends; the merge is then dropped.
    tu::rt().tweenMove(temp->gameObject(), b->gameObject()->position(), kMergeSlideTime, tu::Ease::OutQuad,
                       [upper = tu::Handle<Block>(temp), lower = tu::Handle<Block>(b)] {
                           Block* u = upper.get();
                           Block* l = lower.get();
                           if (u && l) u->MyMerge(l);
                       });
}

bool GameplayControl::movingFlag() const {
    return std::any_of(listAllBlocks.begin(), listAllBlocks.end(), [](const tu::Handle<Block>& h) {
        const Block* b = h.get();
        return b && b->isMoving;
    });
}

// Records the join on both sides but gives the line and the joint to bl1 alone. The gravity pass
// skips an attached block that is not the attach parent, so the pair is moved through bl1.
void GameplayControl::Attach2Block(Block* bl1, Block* bl2) {
    if (!bl1 || !bl2 || bl1 == bl2) return;
    bl1->listAllBlocksAttachTo.push_back(bl2);
    bl2->listAllBlocksAttachTo.push_back(bl1);
    tu::Vec3 mid = (bl1->gameObject()->position() + bl2->gameObject()->position()) * 0.5f;
    tu::Object* line = SimplePool::Spawn(prefapsDatabase.linePrefap.get(), mid, 0);
    // The scissors find a join by this extra child of the attach parent and place their animation
    // on it.
    if (line) line->setParent(bl1->gameObject());
    if (auto* joint = bl1->gameObject()->get<tu::FixedJoint2D>()) {
        joint->setEnabled(true);
        joint->connectedBody = bl2->gameObject()->get<tu::Body2D>();
    }
    bl1->attachParent = true;
    bl1->isAttached = true;
    bl2->isAttached = true;
    if (line) bl1->listLine.push_back(line);
}

namespace {
// Called for both sides of a join, since only the attach parent's list holds the line.
void dropLines(Block* b) {
    for (auto& h : b->listLine)
        if (tu::Object* line = h.get()) tu::Destroy(line);
    b->listLine.clear();
}
void disableJoint(Block* b) {
    if (auto* joint = b->gameObject()->get<tu::FixedJoint2D>()) joint->setEnabled(false);
}
}  // namespace

void GameplayControl::UnAttach(Block* bl) { breakJoins(bl, true); }

void GameplayControl::breakJoins(Block* bl, bool restFreed) {
    if (!bl) return;
    bl->isAttached = false;
    bl->attachParent = false;
    tu::Object* boardObj = board.get();
    // A copy, because bl's own list is emptied before the partners are visited again below.
    auto partners = bl->listAllBlocksAttachTo;
    for (auto& h : partners) {
        Block* p = h.get();
        if (!p) continue;
        p->isAttached = false;
        p->attachParent = false;
        disableJoint(p);
        // Drops all of the partner's joins, not just the one to bl, which fits blocks joined in
        // pairs.
        p->listAllBlocksAttachTo.clear();
        if (boardObj) p->gameObject()->setParent(boardObj);
        dropLines(p);
    }
    if (boardObj) bl->gameObject()->setParent(boardObj);
    bl->listAllBlocksAttachTo.clear();
    dropLines(bl);
    disableJoint(bl);
    // A member held by the drag, or riding on the block that was, is no longer moved by it.
    if (restFreed)
        for (auto& h : partners)
            if (Block* p = h.get()) p->restIfStill();
    bl->restIfStill();
}

void GameplayControl::BlockDestroyParticle(Block* bl) {
    if (AudioManager::instance) AudioManager::instance->PlaySound("SYNTHESIS");
    SimplePool::Spawn(prefapsDatabase.mergeEffect.get(), bl->gameObject()->position(), 0);
}

// The effect needs the block's position and the partners must be released from it, so both steps
// come before the block leaves the list and is destroyed.
void GameplayControl::BlockDestroy(Block* b) {
    if (!b) return;
    BlockDestroyParticle(b);
    UnAttach(b);
    auto it = std::find_if(listAllBlocks.begin(), listAllBlocks.end(),
                           [b](const tu::Handle<Block>& h) { return h.get() == b; });
    if (it != listAllBlocks.end()) listAllBlocks.erase(it);
    tu::Destroy(b->gameObject());
}
