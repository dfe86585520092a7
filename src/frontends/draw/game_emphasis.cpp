// The frame's emphasis from the game's state: pressed control, dragged block, top-row danger.
#include "frontends/draw/game_emphasis.h"

#include "board/gameplay_control.h"
#include "platform/widgets.h"
#include "shell/game_manager.h"
#include "tutorial/tutorial_manager.h"

namespace tu::draw {
namespace {

void addDanger(Emphasis& e) {
    GameplayControl* gc = GameplayControl::instance;
    GameState s = GameManager::state;
    if (!gc || (s != GameState::PLAYING && s != GameState::Delay && s != GameState::MyState)) return;
    int32_t top = gc->boardH - 1;
    for (int32_t x = 0; x < gc->boardW && size_t(x) < gc->Cells.size(); ++x) {
        if (top < 0 || size_t(top) >= gc->Cells[size_t(x)].size()) continue;
        Cell* c = gc->Cells[size_t(x)][size_t(top)].get();
        Block* b = c ? c->block.get() : nullptr;
        if (b) e.warn.push_back(b->gameObject());
    }
    if (!e.warn.empty())
        if (Button* next = gc->nextButton.get()) e.warn.push_back(next->gameObject());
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
    GameplayControl* gc = GameplayControl::instance;
    double now = rt().time();
    std::erase_if(floaters, [&](const Floater& f) { return now - f.startedAt > kSeconds || now < f.startedAt; });
    int64_t score = gc ? gc->Score() : -1;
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
    if (router.held()) {
        if (GameplayControl* gc = GameplayControl::instance; gc && gc->blockSelected)
            e.lifted = gc->blockSelected->gameObject();
        else if (TutorialManager* tm = TutorialManager::instance; tm && tm->blockSelected)
            e.lifted = tm->blockSelected->gameObject();
    }
    addDanger(e);
    return e;
}

}  // namespace tu::draw
