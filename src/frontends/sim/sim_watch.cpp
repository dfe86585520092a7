// The soak's round invariants, checked after every frame: no stale moving flag, the next line within its time,
// the held block inside the board, pairs level and every block on its cell at rest, armed power-ups and the
// milestone panel holding their state, an armed power-up always having a block to aim at, one purchase per armed
// power-up, no round under the cover or under the lose popup.
#include <algorithm>
#include <cmath>

#include "board/gameplay_control.h"
#include "frontends/sim/soak.h"
#include "platform/runtime.h"
#include "screens/popup_lose.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"

namespace sim {

namespace {

constexpr double kLineSlack = 1.0;       // a line may come this long after its bar's length (settling, Delay)
constexpr float kBoundsSlack = 0.02f;    // the held block's glide may round past a bound by this much
constexpr float kLevelSlack = 0.02f;     // rows of a resting pair
constexpr double kUnlevelSlack = 0.25;   // a pair off level at rest, between the steps of its motion
constexpr double kOutsideSlack = 0.25;   // a block pressed below the board, as its line rises, is in by then
constexpr float kCellSlack = 0.02f;      // a block at rest off its cell's centre
constexpr double kOffCellSlack = 0.25;   // ... for longer than this (the rest snap places most at the next frame)
constexpr double kArmedIdleSlack = 0.5;  // an armed power-up with nothing to aim at, beyond this, holds for good
constexpr double kCoverSlack = 0.5;      // beyond two curtain times, an opaque cover over a running round is stuck

bool shown(const tu::Object* o) { return o && o->activeInHierarchy(); }

// The bar's length for the cycle that began with roundCount at `started` (before its own increment).
double cycleLength(int32_t started) { return started < 21 ? 12.0 : started < 40 ? 10.0 : 8.0; }

std::string at(const Block* b) {
    const Cell* c = b->cell.get();
    return "ID " + std::to_string(b->ID()) +
           (c ? " on (" + std::to_string(c->x) + "," + std::to_string(c->y) + ")" : std::string(" on no cell"));
}

bool heldOrPartner(const Block* b, const Block* sel) {
    if (!sel) return false;
    if (b == sel) return true;
    for (auto& p : sel->listAllBlocksAttachTo)
        if (p.get() == b) return true;
    return false;
}

// Really in motion: held, tweened, or joined to a block that is (a partner rides its attach parent's motion).
bool inMotion(const Block* b, const Block* sel) {
    if (heldOrPartner(b, sel) || tu::rt().tweening(b->gameObject())) return true;
    for (auto& p : b->listAllBlocksAttachTo)
        if (const Block* q = p.get(); q && tu::rt().tweening(q->gameObject())) return true;
    return false;
}

bool settled(const Block* b, const Block* sel) { return !b->isMoving && !inMotion(b, sel); }

}  // namespace

bool RoundWatch::staleMoving(const GameplayControl& gc, std::string& why) {
    const Block* sel = gc.blockSelected.get();
    for (auto& h : gc.listAllBlocks) {
        const Block* b = h.get();
        if (!b || !b->isMoving || inMotion(b, sel)) continue;
        why = "stale moving flag: block " + at(b) + " is marked moving, not held, and neither it nor a partner moves";
        return false;
    }
    return true;
}

// The bar runs only while the round plays (a held block does not stop it), so the time played with nothing held
// stays within its length. Once it is empty the line follows the board's rest, and a round taken meanwhile (a
// power-up, the milestone panel, a pause) or a block held starts that wait again when it is given back: the line
// is due within the slack of the round last being free to rise, not of the bar's end.
bool RoundWatch::lineInTime(const GameplayControl& gc, std::string& why) {
    uint64_t cycle = gc.timelineRoutine.id();
    float fill = gc.iTimelineProgress ? gc.iTimelineProgress->fill : 1.f;
    if (cycle != cycle_) {
        cycle_ = cycle;
        sinceLine_ = 0;
        afterBar_ = 0;
        barEmptied_ = false;
        lastFill_ = fill;  // a new cycle shows the old bar until its first frame of play
        bound_ = cycleLength(gc.roundCount - 1) + kLineSlack;
    }
    barEmptied_ = barEmptied_ || (fill <= 0 && lastFill_ > 0);
    lastFill_ = fill;
    if (GameManager::state != GameState::PLAYING || gc.blockSelected) {
        afterBar_ = 0;
        return true;
    }
    (barEmptied_ ? afterBar_ : sinceLine_) += tu::rt().deltaTime();
    if (barEmptied_ && afterBar_ > kLineSlack) {
        why = "liveness: the bar is empty and no new line after " + std::to_string(afterBar_) +
              " s of play with nothing held (bound " + std::to_string(kLineSlack) + " s)";
        return false;
    }
    if (sinceLine_ <= bound_) return true;
    why = "liveness: PLAYING with nothing held for " + std::to_string(sinceLine_) + " s and no new line (bound " +
          std::to_string(bound_) + " s)";
    return false;
}

bool RoundWatch::heldInBounds(const GameplayControl& gc, std::string& why) {
    const Block* sel = gc.blockSelected.get();
    if (sel != held_) {
        held_ = sel;
        heldInside_ = false;
        heldOutside_ = 0;
    }
    if (!sel) return true;
    auto onBoard = [&](const tu::Vec3& p) {
        return p.x >= gc.minBoardX - kBoundsSlack && p.x <= gc.maxBoardX + kBoundsSlack &&
               p.y >= gc.minBoardY - kBoundsSlack && p.y <= gc.maxBoardY + kBoundsSlack;
    };
    tu::Vec3 p = sel->gameObject()->position();
    bool inside = onBoard(p);
    // A block pressed as its line rises from below starts outside and glides in; one that was inside, or stays
    // out, has left the board.
    heldOutside_ = inside ? 0 : heldOutside_ + tu::rt().deltaTime();
    bool left = heldInside_ && !inside;
    heldInside_ = heldInside_ || inside;
    if (left || heldOutside_ > kOutsideSlack) {
        why = "held block outside the board's bounds: " + at(sel) + " at (" + std::to_string(p.x) + ", " +
              std::to_string(p.y) + ")";
        return false;
    }
    // Its partners go where it goes: once it is on the board, none of them may stand past an edge.
    if (!inside) return true;
    for (const auto& h : sel->listAllBlocksAttachTo) {
        const Block* partner = h.get();
        if (!partner) continue;
        tu::Vec3 q = partner->gameObject()->position();
        if (onBoard(q)) continue;
        why = "held block's partner outside the board's bounds: " + at(partner) + " at (" + std::to_string(q.x) + ", " +
              std::to_string(q.y) + ")";
        return false;
    }
    return true;
}

bool RoundWatch::pairsLevel(const GameplayControl& gc, std::string& why) {
    const Block* sel = gc.blockSelected.get();
    bool unlevel = false;
    for (auto& h : gc.listAllBlocks) {
        const Block* b = h.get();
        if (!b || !settled(b, sel)) continue;
        for (auto& ph : b->listAllBlocksAttachTo) {
            const Block* p = ph.get();
            if (!p || !settled(p, sel)) continue;
            const Cell *cb = b->cell.get(), *cp = p->cell.get();
            bool rows = cb && cp && cb->y != cp->y;
            bool drawn = std::fabs(b->gameObject()->position().y - p->gameObject()->position().y) > kLevelSlack;
            // Between two steps of a fall the partner waits a frame a row behind its parent, and a pair drawn off
            // level heals at its next move; one that stays so has split.
            if ((rows || drawn) && unlevel_ > kUnlevelSlack) {
                why =
                    "pair split across rows at rest: " + at(b) + " and " + at(p) +
                    (rows ? ""
                          : " drawn " + std::to_string(p->gameObject()->position().y - b->gameObject()->position().y) +
                                " apart");
                return false;
            }
            unlevel = unlevel || rows || drawn;
        }
    }
    unlevel_ = unlevel ? unlevel_ + tu::rt().deltaTime() : 0;
    return true;
}

bool RoundWatch::restOnCells(const GameplayControl& gc, std::string& why) {
    const Block* sel = gc.blockSelected.get();
    if (GameManager::state != GameState::PLAYING || sel) {
        offCell_ = 0;
        return true;
    }
    const Block* off = nullptr;
    for (auto& h : gc.listAllBlocks) {
        const Block* b = h.get();
        const Cell* c = b ? b->cell.get() : nullptr;
        if (!c || !settled(b, sel)) continue;
        bool partnersRest = std::all_of(b->listAllBlocksAttachTo.begin(), b->listAllBlocksAttachTo.end(),
                                        [sel](const tu::Handle<Block>& p) { return !p || settled(p.get(), sel); });
        tu::Vec3 d = b->gameObject()->position() - c->gameObject()->position();
        if (partnersRest && (std::fabs(d.x) > kCellSlack || std::fabs(d.y) > kCellSlack)) off = b;
    }
    offCell_ = off ? offCell_ + tu::rt().deltaTime() : 0;
    if (!off || offCell_ <= kOffCellSlack) return true;
    tu::Vec3 p = off->gameObject()->position();
    why = "block off its cell at rest: " + at(off) + " drawn at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
          ")" + (off->isAttached ? (off->attachParent ? " (attach parent)" : " (partner)") : "");
    return false;
}

bool RoundWatch::armedHasTarget(const GameplayControl& gc, std::string& why) {
    bool target = std::any_of(gc.listAllBlocks.begin(), gc.listAllBlocks.end(),
                              [](const tu::Handle<Block>& h) { return h && !h->gameObject()->destroyPending(); });
    armedIdle_ = (gc.bomb || gc.booast) && !target ? armedIdle_ + tu::rt().unscaledDeltaTime() : 0;
    if (armedIdle_ <= kArmedIdleSlack) return true;
    why = std::string("armed with nothing to aim at: ") + (gc.bomb ? "bomb" : "star") +
          " armed on an empty board for " + std::to_string(armedIdle_) + " s (state " + toString(GameManager::state) +
          ")";
    return false;
}

bool RoundWatch::armedHoldsState(const GameplayControl& gc, std::string& why) {
    GameState st = GameManager::state;
    bool panel = shown(gc.CongratulationPanel.get());
    bool running = st == GameState::PLAYING || st == GameState::Delay;
    if ((gc.bomb || gc.booast || panel) && running) {
        why = std::string("armed state overridden: ") + (gc.bomb ? "bomb " : "") + (gc.booast ? "star " : "") +
              (panel ? "milestone panel " : "") + "while the state is " + toString(st);
        return false;
    }
    const DataSaveModule& d = GameManager::dataSave;
    bool bombBought = armedBomb_ && (d.bombCount < bombStock_ || d.totalCoins == coins_ - GameplayControl::kBombPrice);
    if (gc.bomb && bombBought) {
        why = "a second bomb was paid for while one is armed";
        return false;
    }
    if (gc.booast && armedStar_ && d.StarCount < starStock_) {
        why = "a second star was paid for while one is armed";
        return false;
    }
    armedBomb_ = gc.bomb;
    armedStar_ = gc.booast;
    bombStock_ = d.bombCount;
    starStock_ = d.StarCount;
    coins_ = d.totalCoins;
    return true;
}

bool RoundWatch::nothingUnderCover(const GameplayControl& gc, std::string& why) {
    GameState st = GameManager::state;
    bool running = st == GameState::PLAYING || st == GameState::MyState || st == GameState::Delay;
    if (PopupLose* lose = PopupLose::instance; running && lose && shown(lose->gameObject())) {
        why =
            std::string("a round runs under the lose popup (state ") + toString(st) + (gc.bomb ? ", bomb armed)" : ")");
        return false;
    }
    FadeScreen* f = FadeScreen::instance;
    if (!running || !f || f->alpha() < 0.99f) {
        covered_ = 0;
        return true;
    }
    covered_ += tu::rt().unscaledDeltaTime();
    if (covered_ <= 2.0 * FadeScreen::curtainTime() + kCoverSlack) return true;
    why = std::string("a round runs under the opaque cover (state ") + toString(st) + ")";
    return false;
}

bool RoundWatch::check(std::string& why) {
    const GameplayControl* gc = GameplayControl::instance;
    if (!gc) return true;
    return staleMoving(*gc, why) && lineInTime(*gc, why) && heldInBounds(*gc, why) && pairsLevel(*gc, why) &&
           restOnCells(*gc, why) && armedHoldsState(*gc, why) && armedHasTarget(*gc, why) &&
           nothingUnderCover(*gc, why);
}

}  // namespace sim
