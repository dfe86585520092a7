// The frame's emphasis from the game's state: pressed control, dragged block, top-row danger.
#include "frontends/draw/game_emphasis.h"

#include "frontends/midend/questions.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::draw {
namespace {

void addDanger(Emphasis& e) {
    for (Object* o : midend::dangerObjects()) e.warn.push_back(o);
}

// Where the merge that just paid was: the merge effect started last (merges spawn one where they happen).
bool lastMergeAt(Vec2& at) {
    const ParticleEffect* best = nullptr;
    for (Component* c : rt().components()) {
        auto* p = dynamic_cast<ParticleEffect*>(c);
        if (p && p->playing && p->gameObject() && p->gameObject()->activeInHierarchy() &&
            (!best || p->startedAt > best->startedAt))
            best = p;
    }
    if (!best) return false;
    Vec3 p = best->gameObject()->position();
    at = {p.x, p.y};
    return true;
}

void addFloaters(int64_t& lastScore, std::vector<Floater>& floaters, double kSeconds) {
    double now = rt().time();
    std::erase_if(floaters, [&](const Floater& f) { return now - f.startedAt > kSeconds || now < f.startedAt; });
    int64_t score = midend::hasBoard() ? midend::roundScore() : -1;
    Vec2 at;
    if (lastScore >= 0 && score > lastScore && lastMergeAt(at))
        floaters.push_back({at, "+" + std::to_string(score - lastScore), now});
    lastScore = score;
}

}  // namespace

Emphasis GameEmphasis::next(const PointerRouter& router) {
    Emphasis e;
    addFloaters(lastScore_, floaters_, kFloatSeconds);
    e.floaters = floaters_;
    const Hit& press = router.pressed();
    if (press.kind == HitKind::Control) {
        e.pressedButton = press.button;
        e.pressedToggle = press.toggle;
    }
    if (router.held()) e.lifted = midend::heldBlock();
    addDanger(e);
    return e;
}

}  // namespace tu::draw
