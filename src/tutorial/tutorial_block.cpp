// The tutorial tile: press and release, rest snap with the placement step's arrival rule, the end of a fall with
// its slide back, and the two merges that advance the lesson.
#include "tutorial/tutorial_block.h"

#include <algorithm>

#include "platform/log.h"
#include "shell/audio_manager.h"
#include "shell/simple_pool.h"
#include "tutorial/tutorial_manager.h"

namespace {

constexpr float kSlideBackTime = 1.f;  // seconds a tile dropped off its destination takes back to its start
constexpr int32_t kPlacementStep = 1;  // the one step that ends on arrival instead of a merge
const char* const kRestLine = "Rest";  // the fixed second line RestPosition writes

// A tile's merge speaks in the voice of the tier it makes, as the game's blocks do.
void playMerge(int32_t tier) {
    if (AudioManager::instance) AudioManager::instance->PlayMerge("SYNTHESIS", tier);
}

}  // namespace

void TutorialBlock::Update() {
    if (!isMoving && cell) placeOnCell();
    TutorialManager* tm = TutorialManager::instance;
    bool resting = !isMoving && tm && tm->blockSelected != this;
    if (canMove && resting && tm->tutorialIndex == kPlacementStep && cell && cell == desCell) {
        canMove = false;
        ++tm->tutorialIndex;
        tm->TutorialSetupCall();
    }
}

void TutorialBlock::OnPointerDown() {
    TutorialManager* tm = TutorialManager::instance;
    if (!tm || tm->blockSelected) return;
    tu::rt().killTween(slideBack);  // the drag takes over from a slide back that is under way
    startDrag();
}

void TutorialBlock::OnPointerUp() {
    // A locked tile is selected by its press but never carried; its release still runs the merge pass.
    TutorialManager* tm = TutorialManager::instance;
    if (tm && tm->blockSelected == this && !canMove) tm->AllBlockMerge();
}

void TutorialBlock::OnTriggerStay(tu::BoxShape* other) {
    TutorialBlock* bl = other ? other->gameObject()->get<TutorialBlock>() : nullptr;
    TutorialManager* tm = TutorialManager::instance;
    if (!bl || !tm || !canMove || bl->ID() != id || destroyed || bl->isMoving || !isMoving) return;
    // A survivor that merged away itself in this physics step would take this tile with it.
    if (bl->isDestroyed()) return;
    absorbInto(bl);
    if (tm->blockSelected == this) board::dropDrag(*tm);  // the held tile vanishes: nothing comes to rest
    if (canMove) {
        ++tm->tutorialIndex;
        tm->TutorialSetupCall();
    }
    leaveBoard();
}

void TutorialBlock::MyMerge(TutorialBlock* bl) {
    TutorialManager* tm = TutorialManager::instance;
    if (!bl || !tm || !canMove || bl->ID() != id || destroyed || bl->isMoving || !isMoving) return;
    absorbInto(bl);
    ++tm->tutorialIndex;
    tm->TutorialSetupCall();
    board::dropDrag(*tm);  // a tile held meanwhile is let go where it is, at rest
    leaveBoard();
}

void TutorialBlock::absorbInto(TutorialBlock* bl) {
    playMerge(bl->ID() + 1);
    if (TutorialManager* tm = TutorialManager::instance)
        SimplePool::Spawn(tm->prefapsDatabase.mergeEffect.get(), bl->gameObject()->position(), 0);
    destroyed = true;
    bl->ID(bl->ID() + 1);
}

void TutorialBlock::leaveBoard() {
    releaseCell();
    cell = nullptr;
    stopMoving();
    if (TutorialManager* tm = TutorialManager::instance) {
        auto& list = tm->listAllBlocks;
        auto it = std::find_if(list.begin(), list.end(),
                               [this](const tu::Handle<TutorialBlock>& h) { return h.get() == this; });
        if (it != list.end()) list.erase(it);
    }
    tu::Destroy(gameObject());
}

// ------------------------------------------------------------------------------------ customisation points

void TutorialBlock::onCannotFall() {
    settlePartners();
    if (TutorialManager* tm = TutorialManager::instance) tm->AllBlockMerge();
    RestPosition();
}

void TutorialBlock::onFallEnded() {
    settlePartners();
    RestPosition();
    if (TutorialManager* tm = TutorialManager::instance) tm->AllBlockMerge();
}

bool TutorialBlock::moveUpSkipped() {
    if (isMoving) return true;
    TutorialManager* tm = TutorialManager::instance;
    return tm && tm->blockSelected == this;
}

void TutorialBlock::onNearestArrived() { tu::logLine("Block"); }

void TutorialBlock::RestPosition() {
    Cell* c = cell.get();
    tu::logLine(gameObject()->name + "  " + (c ? c->gameObject()->name : std::string()));
    tu::logLine(kRestLine);
    // Only the placement step ends by resting on the destination. In a merge step the destination holds the
    // partner, and a tile that comes to rest there without merging (the partner was held meanwhile) would stay
    // on top of it for good: it slides back like any other missed drop.
    TutorialManager* tm = TutorialManager::instance;
    bool placement = tm && tm->tutorialIndex == kPlacementStep;
    if (cell == desCell && (placement || !canMove)) return;
    // Only the tile's own link moves back: the cell it was dropped on keeps naming it.
    cell = preCell;
    if (Cell* start = preCell.get())
        slideBack =
            tu::rt().tweenMove(gameObject(), start->gameObject()->position(), kSlideBackTime, tu::Ease::OutQuad);
    if (tm) tm->HandAnimCall();
}

void TutorialBlock::inspect(tu::Inspector& in) {
    inspectMechanics(in);
    in.field("canMove", canMove);
}
