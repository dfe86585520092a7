// The one owner of a block's motion: what moves it (its own fall, rise, settle or release snap, the block
// carrying it, the drag) and so whether it is moving, and how it comes to rest when whatever moved it stops.
//
// Model. `isMoving` is the view every part of the game reads (probes, merges, the rest snap, the rising pass, the
// timeline, the runner). It is written here and nowhere else, and it always says what moves the block now:
//   - its own motion: the tween this unit started for a fall, a rise, a settle into the nearest cell or the
//     release snap (a merge slide or the tutorial's slide back is not one: those blocks stay at rest);
//   - its carrier: the block whose child it is (a partner riding on the block that was held), while that moves;
//   - the drag: it is the controller's `blockSelected` or one of that block's partners.
// Each event that changes one of these goes through this unit, which sets the flag again from them. When the
// last thing moving a block stops without a completion of its own taking it there (a drag dropped without its
// release, a join cut under the pointer, a rider let go by its carrier, every motion ended before a line rises),
// the block comes to rest here: it and its partners take the nearest place with room for them all, each stands
// exactly on its cell, back under the board, level with the others. A motion's own end (a fall that stops)
// settles its partners the same way. So no block is ever marked moving with nothing moving it.
#pragma once

#include <algorithm>
#include <vector>

#include "board/cell.h"
#include "platform/runtime.h"

template <class Self, class Controller>
class BlockMotion : public tu::Component {
public:
    bool isMoving = false;  // dragged, carried, falling, rising or settling; written by this unit alone

    /// A motion of this block, or of the block carrying it as its partner, is under way. A fall is not started
    /// again over it: the gravity pass also runs while blocks fall (a held block's re-registration starts it), and
    /// a second fall would claim a second row ahead, or start a carried partner falling apart from its pair.
    bool fallUnderWay() const {
        if (motion_.active()) return true;
        const Self* carrier = carrierBlock();
        return carrier && carrier->motion_.active();
    }

    /// What moves the block now: its own motion, its carrier's, or the drag.
    bool movedNow() const {
        if (motion_.active()) return true;
        if (const Self* carrier = carrierBlock(); carrier && carrier->movedNow()) return true;
        return held();
    }

    /// Ends every motion of the block where it stands, without completions: its own fall, rise, settle or release
    /// snap, and a merge slide (the merge pass finds the pair again). The caller decides what follows (a drag, a
    /// rest), so the flag is left for it to set.
    void stopMotion() {
        tu::rt().killTweens(me().gameObject());
        motion_ = {};
    }
    /// The block leaves the board (merged away, cleared, returned to the pool): nothing moves it any more.
    void stopMoving() {
        stopMotion();
        isMoving = false;
    }

    /// Whatever moved the block may have stopped (it left the drag or its carrier): a block still marked moving
    /// with nothing moving it comes to rest; otherwise the flag follows what moves it.
    void restIfStill() {
        if (isMoving && !movedNow() && !me().isDestroyed())
            comeToRest();
        else
            isMoving = movedNow();
    }

    /// Brings the block to rest where it stands: a block carrying it that no longer moves comes to rest first, with
    /// its partners (this one among them); a block on its own takes its nearest free cell.
    void comeToRest() {
        Self* anchor = &me();
        if (Self* carrier = carrierBlock(); carrier && !carrier->movedNow()) anchor = carrier;
        anchor->restGroup();
        if (isMoving && !movedNow()) {
            if (Cell* n = me().GetNearestCell()) {
                me().releaseCell();
                me().registerOn(n);
            }
            standOnCell();
        }
    }

    /// The block and its partners come to rest as one: the partners level with it, the group registered on the
    /// place nearest to it with room for every member (its own cell while it stands there and the group fits),
    /// and each member standing exactly on its cell under the board. A partner that still moves is left to its
    /// motion, and the block then takes its own nearest cell alone.
    void restGroup() {
        Self& b = me();
        auto& partners = b.listAllBlocksAttachTo;
        bool withPartners = std::none_of(partners.begin(), partners.end(),
                                         [](const tu::Handle<Self>& h) { return h && h->movedNow(); });
        if (withPartners)
            for (auto& h : partners)
                if (Self* p = h.get()) p->levelWith(b);  // a join stands in one row
        if (Cell* n = withPartners ? b.GetNearestCellWithPartners() : b.GetNearestCell()) {
            if (withPartners) {
                b.registerWithPartners(n);
            } else {
                b.releaseCell();
                b.registerOn(n);
            }
        }
        standOnCell();
        // Nothing below changes the partner list, so it is walked in place (no copy on this per-pass path).
        if (withPartners)
            for (size_t i = 0; i < partners.size(); ++i)
                if (Self* p = partners[i].get()) p->standOnCell();
    }

    /// Starts the block's own motion: a tween to `target`'s centre whose completion `then` runs with the block
    /// (nothing once the block is gone). The flag is set again before `then`, which may start the next motion;
    /// partners still riding on the block once it has stopped come to rest with it.
    template <class F>
    void tweenTo(Cell* target, float seconds, tu::Ease ease, F then) {
        motion_ = tu::rt().tweenMove(me().gameObject(), target->gameObject()->position(), seconds, ease,
                                     [h = tu::Handle<Self>(&me()), then]() {
                                         if (Self* b = h.get()) b->motionStep(then);
                                     });
        syncWithRiders();
    }

protected:
    tu::TweenHandle motion_;  // the running fall, rise, settle or release snap, if any

    template <class F>
    void motionStep(F then) {
        isMoving = movedNow();
        then(me());
        if (!movedNow() && hasRiders()) restGroup();
        syncWithRiders();
    }

    /// The drag takes the block: the flag follows (the controller's selection names it or the block it belongs to).
    void syncHeld() { isMoving = movedNow(); }

    /// Back under the board, standing exactly on its cell, and marked by what still moves it (nothing, normally).
    void standOnCell() {
        Self& b = me();
        Controller* c = Controller::instance;
        tu::Object* boardObj = c ? c->board.get() : nullptr;
        if (boardObj && b.gameObject()->parent() != boardObj) b.gameObject()->setParent(boardObj);
        b.placeOnCell();
        isMoving = movedNow();
    }

private:
    Self& me() { return static_cast<Self&>(*this); }
    const Self& me() const { return static_cast<const Self&>(*this); }

    /// The block whose child this one is (a partner carried by the block that was held), or none.
    Self* carrierBlock() const {
        tu::Object* p = me().gameObject()->parent();
        return p ? p->template get<Self>() : nullptr;
    }
    /// The controller's selection is this block or has it among its partners.
    bool held() const {
        Controller* c = Controller::instance;
        const Self* sel = c ? c->blockSelected.get() : nullptr;
        if (!sel) return false;
        if (sel == &me()) return true;
        return std::any_of(sel->listAllBlocksAttachTo.begin(), sel->listAllBlocksAttachTo.end(),
                           [this](const tu::Handle<Self>& h) { return h.get() == &me(); });
    }
    bool hasRiders() const {
        const auto& partners = me().listAllBlocksAttachTo;
        return std::any_of(partners.begin(), partners.end(), [this](const tu::Handle<Self>& h) {
            return h && h->gameObject()->parent() == me().gameObject();
        });
    }
    /// The flag of this block and of the partners riding on it follow what moves them.
    void syncWithRiders() {
        isMoving = movedNow();
        for (auto& h : me().listAllBlocksAttachTo)
            if (Self* p = h.get(); p && p->gameObject()->parent() == me().gameObject()) p->isMoving = p->movedNow();
    }
};

namespace board {

/// The drag ends (a merge anywhere, Delay, or after the release has started the snap): the selection is dropped,
/// and the block that was held, with its partners, comes to rest unless a motion of its own now moves it.
template <class Controller>
void dropDrag(Controller& c) {
    auto* sel = c.blockSelected.get();
    c.blockSelected = nullptr;
    if (!sel || sel->isDestroyed() || sel->gameObject()->destroyPending()) return;
    auto partners = sel->listAllBlocksAttachTo;
    sel->restIfStill();
    for (auto& h : partners)
        if (auto* p = h.get()) p->restIfStill();
}

/// Before a line rises every block is at rest: the drag is let go where it stands, every motion ends on the spot
/// (the merge pass finds an interrupted merge again), each block that was at rest stands on its cell, and each
/// that was moving comes to rest on its nearest cell with its partners level beside it.
template <class Controller>
void restAll(Controller& c) {
    c.blockSelected = nullptr;
    for (auto& h : c.listAllBlocks)
        if (auto* b = h.get()) {
            b->stopMotion();
            if (!b->isMoving) b->placeOnCell();
        }
    for (size_t i = 0; i < c.listAllBlocks.size(); ++i)
        if (auto* b = c.listAllBlocks[i].get(); b && b->isMoving && !b->isDestroyed()) b->comeToRest();
}

/// Every block is about to leave the board (cleared, returned to the pool): the drag and every motion end, and
/// nothing comes to rest on a cell.
template <class Controller>
void haltAll(Controller& c) {
    c.blockSelected = nullptr;
    for (auto& h : c.listAllBlocks)
        if (auto* b = h.get()) b->stopMoving();
}

}  // namespace board
