// The board's template objects ("prefabs"): cell, block, line and the two effects, shared by both boards.
//
// Templates are made once per run and kept across scene loads (the pools are keyed by them); after a runtime
// reset they are made again on the next request.
#pragma once

#include <string>

#include "board/databases.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace board {

constexpr float kBlockSize = 0.92f;   // drawn size of a block, world units
constexpr float kBlockShape = 0.84f;  // its trigger box: neighbours on the 1.0 grid never touch
constexpr float kCoinMarkerSize = 0.34f;

/// The templates of PrefapsDatabase (starBlockPrefap and DestroyEffect stay none: nothing uses them).
PrefapsDatabase standardTemplates();

/// A block template carrying component T (Block, or the tutorial's TutorialBlock): a sprite renderer, a 0.84 x 0.84
/// trigger box, a physics body, a disabled fixed joint, and child 0 the coin marker (hidden).
template <class T>
tu::Object* makeBlockTemplate(const std::string& name) {
    tu::Object* o = tu::rt().createTemplate(name);
    o->width = o->height = kBlockSize;
    o->layer = 1;
    auto* block = o->add<T>();
    auto* render = o->add<tu::SpriteRenderer>();
    render->sprite = 0;
    block->render = render;  // copies resolve their own renderer when they wake
    o->add<tu::BoxShape>()->size = {kBlockShape, kBlockShape};
    o->add<tu::Body2D>();
    o->add<tu::FixedJoint2D>()->setEnabled(false);
    tu::Object* coin = tu::rt().createTemplate("CoinMarker", o);
    coin->setLocalPosition({0.28f, 0.28f, 0});
    coin->width = coin->height = kCoinMarkerSize;
    coin->layer = 1;
    coin->add<tu::SpriteRenderer>()->sprite = tu::registerSprite("coin");
    coin->setActive(false);
    return o;
}

}  // namespace board
