// The tutorial's tile: the board's block mechanics driven by the tutorial controller and the cells' tBlock links,
// plus the lesson's fields (may it be dragged, where it starts the step, where it must go), the slide back to its
// start cell, and merges that advance the tutorial instead of paying score.
//
// A tile is registered on no cell until it first moves (the scripted board only names each tile's cell), so the
// neighbour probes are what keep resting tiles apart. Both merges make the resting or lower tile the survivor
// with ID + 1; the vanishing tile advances the lesson when the step is about it (overlap) or always (vertical).
//
// The lesson must stay finishable whatever the player does: only the step's movable tile ever merges away (a
// locked tile held by the pointer counts as moving, but must not vanish into a tile passing it), and the
// placement step ends when its tile rests on its destination, where it is locked at once so that it cannot be
// pulled off again before the next step is set up.
#pragma once

#include "board/block_mechanics.h"

class TutorialManager;

class TutorialBlock : public BlockMechanics<TutorialBlock, TutorialManager> {
public:
    TU_COMPONENT(TutorialBlock)
    bool canMove = false;       // may be dragged in the current step (set by the controller's step set-up)
    tu::Handle<Cell> preCell;   // where the tile starts the step; it slides back there when dropped elsewhere
    tu::Handle<Cell> desCell;   // where the tile must go in the current step
    tu::TweenHandle slideBack;  // the slide to preCell under way, ended when the tile is pressed again

    static tu::Handle<TutorialBlock>& cellLink(Cell& c) { return c.tBlock; }

    /// The vertical merge, run when the merge pass's slide ends: this tile is the upper one, `bl` the lower.
    void MyMerge(TutorialBlock* bl);

    void Update() override;                            // rest snap and the placement step's arrival rule
    void OnPointerDown() override;                     // selects the tile (any step, any tile)
    void OnPointerUp() override;                       // a locked tile's release runs the merge pass
    void OnTriggerStay(tu::BoxShape* other) override;  // the overlap merge
    void inspect(tu::Inspector& in) override;

private:
    friend class BlockMechanics<TutorialBlock, TutorialManager>;

    // Customisation points of the shared mechanics.
    void onCannotFall();
    void onFallEnded();
    bool moveUpSkipped();
    void onNearestArrived();

    /// The end of every fall: on the destination the tile stays; anywhere else it slides back to preCell in 1 s
    /// and the hint is shown again.
    void RestPosition();
    /// What both merges share: sound and effect at `bl`, this tile marked destroyed, `bl` one tier up.
    void absorbInto(TutorialBlock* bl);
    /// The vanishing tile's exit: cell released, no longer moving, out of the tile list, object destroyed.
    void leaveBoard();
};
