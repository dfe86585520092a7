// The frame's emphasis from the game's state: pressed control, dragged block, top-row danger.
#include "frontends/midend/game_emphasis.h"

#include "frontends/midend/questions.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::midend {
namespace {

void addDanger(draw::Emphasis& e) {
    for (Object* o : dangerObjects()) e.warn.push_back(o);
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

void addFloaters(int64_t& lastScore, std::vector<draw::Floater>& floaters, double kSeconds) {
    double now = rt().time();
    std::erase_if(floaters, [&](const draw::Floater& f) { return now - f.startedAt > kSeconds || now < f.startedAt; });
    int64_t score = hasBoard() ? roundScore() : -1;
    Vec2 at;
    if (lastScore >= 0 && score > lastScore && lastMergeAt(at))
        floaters.push_back({at, "+" + std::to_string(score - lastScore), now});
    lastScore = score;
}

}  // namespace

draw::Emphasis GameEmphasis::next(const draw::PointerRouter& router) {
    draw::Emphasis e;
    addFloaters(lastScore_, floaters_, kFloatSeconds);
    e.floaters = floaters_;
    const draw::Hit& press = router.pressed();
    if (press.kind == draw::HitKind::Control) {
        e.pressedButton = press.button;
        e.pressedToggle = press.toggle;
    }
    if (router.held()) e.lifted = heldBlock();
    addDanger(e);
    return e;
}

}  // namespace tu::midend
