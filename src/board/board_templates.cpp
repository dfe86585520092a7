// The board's templates, made once per run.
#include "board/board_templates.h"

#include "board/block.h"
#include "board/cell.h"
#include "shell/despawn.h"

namespace board {

namespace {
// Builds the templates that the pools copy and hands them out as a PrefapsDatabase.
// standardTemplates fills the empty slots of one function-local database, through a small builder
// per kind, and returns a copy of it. Widths and heights are world units on the 1.0 grid, so a
// 0.96 cell leaves a 0.04 gap to its neighbour.
constexpr float kCellSize = 0.96f;
constexpr float kLineLength = 0.5f, kLineThickness = 0.14f;
constexpr float kEffectSize = 1.2f;
constexpr float kMergeEffectTime = 0.5f;
constexpr float kLineBreakEffectTime = 0.4f;
constexpr tu::Color kCellColor{1, 1, 1, 0.07f};
constexpr tu::Color kMergeColor{1.0f, 0.86f, 0.35f, 1};
constexpr tu::Color kLineBreakColor{0.75f, 0.85f, 1.0f, 1};

// A particle burst that goes back to its pool when it stops.
tu::Object* effect(const char* name, float seconds, tu::Color color) {
    tu::Object* o = tu::rt().createTemplate(name);
    o->width = o->height = kEffectSize;
    o->layer = 3;
    auto* p = o->add<tu::ParticleEffect>();
    p->duration = seconds;
    p->color = color;
    o->add<Despawn>();
    return o;
}

tu::Object* cellTemplate() {
    tu::Object* o = tu::rt().createTemplate("Cell");
    o->width = o->height = kCellSize;
    o->layer = 0;
    o->add<Cell>();
    auto* r = o->add<tu::SpriteRenderer>();
    r->sprite = tu::registerSprite("cell");
    r->color = kCellColor;
    return o;
}

tu::Object* lineTemplate() {
    tu::Object* o = tu::rt().createTemplate("Line");
    // Longer than the 0.08 gap between two 0.92 blocks on neighbouring cells, so the line can
    // reach onto both.
    o->width = kLineLength;
    o->height = kLineThickness;
    o->layer = 2;
    o->add<tu::SpriteRenderer>()->sprite = tu::registerSprite("line");
    return o;
}

PrefapsDatabase& cache() {
    // Holds handles, not owning pointers, so a template that is gone reads as none here.
    static PrefapsDatabase d;
    return d;
}
}  // namespace

PrefapsDatabase standardTemplates() {
    PrefapsDatabase& d = cache();
    // Each slot is tested by itself: a live template keeps its identity, which the pools use as
    // their key, and only a missing one is built again.
    if (!d.cellPrefap) d.cellPrefap = cellTemplate();
    if (!d.blockPrefap) d.blockPrefap = makeBlockTemplate<Block>("Block");
    if (!d.linePrefap) d.linePrefap = lineTemplate();
    if (!d.mergeEffect) d.mergeEffect = effect("MergeEffect", kMergeEffectTime, kMergeColor);
    if (!d.LineBreakEffect) d.LineBreakEffect = effect("LineBreakEffect", kLineBreakEffectTime, kLineBreakColor);
    return d;
}

}  // namespace board
