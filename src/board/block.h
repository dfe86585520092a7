// A numbered block of the main game: its tier (ID), coin and join state, and the main game's press, rest snap
// and merge rules on top of the shared block mechanics.
//
// IDs 0..19 are the tiers (tier k shows 2^(k+1)); 30 is the star block. Two equal blocks that meet merge into one
// with ID + 1: vertically through the controller's merge pass (MyMerge, the upper block vanishes), or when a
// moving block overlaps a resting one (the moving block vanishes). A block that reaches 19 leaves the board.
#pragma once

#include <cstdint>

#include "board/block_mechanics.h"

class GameplayControl;

class Block : public BlockMechanics<Block, GameplayControl> {
public:
    TU_COMPONENT(Block)
    static inline int32_t ad14Time = 3;  // milestone period for tier 14
    static inline int32_t ad19Time = 2;  // milestone period for tier 19

    static tu::Handle<Block>& cellLink(Cell& c) { return c.block; }

    /// The vertical merge: this block is the upper one, `bl` the lower (survivor).
    void MyMerge(Block* bl);
    /// Settles this block's partners into their nearest cells and runs the gravity pass (for a scene control).
    void AfterDestroy();

    void Update() override;                            // rest snap
    void OnPointerDown() override;                     // starts a drag or fires an armed power-up
    void OnPointerUp() override {}                     // the controller's drag step detects the release
    void OnTriggerStay(tu::BoxShape* other) override;  // the overlap merge
    void inspect(tu::Inspector& in) override;

private:
    /// The merge core shared by both merges: this block vanishes into `bl`.
    void mergeInto(Block* bl, bool vertical);
    void endMerge(const std::vector<tu::Handle<Block>>& partners);
};
