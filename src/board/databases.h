// The board's data assets: the templates it copies (cells, blocks, lines, effects) and the block pictures by ID.
#pragma once

#include <vector>

#include "platform/runtime.h"

struct PrefapsDatabase {
    tu::Handle<tu::Object> cellPrefap;       // board building (main game and tutorial)
    tu::Handle<tu::Object> blockPrefap;      // new lines
    tu::Handle<tu::Object> starBlockPrefap;  // declared; star blocks are ordinary blocks with ID 30
    tu::Handle<tu::Object> linePrefap;       // the line drawn between a joined pair
    tu::Handle<tu::Object> mergeEffect;      // particle burst at a merge or a power-up destruction
    tu::Handle<tu::Object> LineBreakEffect;  // burst where scissors cut a join
    tu::Handle<tu::Object> DestroyEffect;    // declared; not used
};

struct BlockSpritesDatabase {
    /// Picture index per block picture: 0..19 the tiers, 20 the star block (at least 21 entries).
    std::vector<int> listBlockSprites;
    static constexpr int kPictureCount = 21;
    /// The game's own pictures: tier k is picture k (it shows 2^(k+1)), the star block picture 20.
    static BlockSpritesDatabase standard();
    /// The picture at index i, or -1 when the list is too short (a scene fault, logged by the caller).
    int picture(int i) const {
        return i >= 0 && size_t(i) < listBlockSprites.size() ? listBlockSprites[size_t(i)] : -1;
    }
};
