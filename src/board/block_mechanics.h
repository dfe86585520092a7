// Block mechanics shared by the main game's Block and the tutorial's TutorialBlock: motion, probes, rest snap,
// board building and the drag step, written once and parametrised by the block class and its controller.
//
// Model. `BlockMechanics<Self, Controller>` is the base component of a block class `Self` driven by the controller
// `Controller` (GameplayControl for Block, TutorialManager for TutorialBlock). It holds the fields both blocks
// share and implements every operation they share. What differs is reached in two ways:
//   - the cell link: `static tu::Handle<Self>& Self::cellLink(Cell&)` returns `Cell::block` or `Cell::tBlock`;
//   - customisation points, which `Self` may redefine (public, or befriend the base) to replace the defaults:
//       void onCannotFall();      // MoveDown found no free cell below at its start (default: settle partners)
//       void onFallEnded();       // a fall ended on its completion (default: settle partners)
//       bool moveUpSkipped();     // MoveUp's first guard (default: moving, or the dragged block or a partner of it)
//       void onNearestArrived();  // MoveToNearest's completion (default: the controller's merge pass)
// The controller must provide: `static inline Controller* instance`, `CellGrid Cells`, `int32_t boardW, boardH`,
// `std::unordered_map<int, tu::Handle<Self>> AllBlocksDict` (keyed by the block object's id), `tu::Handle<Self>
// blockSelected`, `tu::Handle<tu::Object> board`, `PrefapsDatabase prefapsDatabase`, `BlockSpritesDatabase
// blockSpritesDatabase`, `std::vector<tu::Handle<Cell>> listAllCell`, the float bounds `maxBoardX, minBoardX,
// maxBoardY, minBoardY`, `tu::Vec3 mousePos`, `std::vector<tu::Handle<Self>> listBlockCheck` and `void
// AllBlockMerge()`.
//
// Motions are tweens of the block's world position toward a cell centre; their completions hold a Handle to the
// block and do nothing once it is gone (the runtime also ends a tween whose target is destroyed or deactivated).
// Registration runs ahead of the drawing: a falling or rising block claims its next cell before its tween starts.
// Whether a block moves, its running motion (fall, rise, settle, release snap) and how it comes to rest are the
// business of its base, BlockMotion (block_motion.h): a press ends the motion, no second fall starts over it, and
// every motion started here is started there. A joined pair takes its cells as one, its members side by side.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "board/block_motion.h"
#include "board/cell.h"
#include "board/databases.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "shell/simple_pool.h"

namespace board {

constexpr int32_t kTopTier = 19;       // a block reaching it leaves the board
constexpr int32_t kStarId = 30;        // the star block
constexpr int kStarPicture = 20;       // its picture
constexpr float kProbeLength = 0.5f;   // ray length from the block's edge
constexpr float kProbeSide = 0.35f;    // each ray's offset from the centre line
constexpr float kContact = 0.94f;      // closest centre distance a dragged block keeps from a blocking neighbour
constexpr float kFollowRate = 17.f;    // the drag covers 17 x dt of the remaining distance per frame
constexpr float kSearchStart = 100.f;  // nearest-cell search radius
constexpr float kFallOneTime = 0.05f;  // one row, a partner of a falling block
constexpr float kFallTime = 0.1f;      // one row, a falling block
constexpr float kRiseTime = 0.05f;     // one row up, or into the nearest cell from below
constexpr float kNearestTime = 0.05f;  // settling into the nearest cell after a partner merged away
constexpr float kReleaseSnapTime = 0.1f;

}  // namespace board

namespace board {

/// Where a block may stand so that it and each of its partners, at their present offsets from it, are inside the
/// board's bounds; the board's own bounds where no such place exists (a group wider than the board).
struct GroupBounds {
    float x0, x1, y0, y1;
};
template <class Controller, class BlockT>
GroupBounds groupBounds(const Controller& c, BlockT& b) {
    GroupBounds g{c.minBoardX, c.maxBoardX, c.minBoardY, c.maxBoardY};
    tu::Vec3 at = b.gameObject()->position();
    for (auto& h : b.listAllBlocksAttachTo)
        if (BlockT* p = h.get()) {
            tu::Vec3 off = p->gameObject()->position() - at;
            g.x0 = std::max(g.x0, c.minBoardX - off.x);
            g.x1 = std::min(g.x1, c.maxBoardX - off.x);
            g.y0 = std::max(g.y0, c.minBoardY - off.y);
            g.y1 = std::min(g.y1, c.maxBoardY - off.y);
        }
    if (g.x0 > g.x1) g.x0 = c.minBoardX, g.x1 = c.maxBoardX;
    if (g.y0 > g.y1) g.y0 = c.minBoardY, g.y1 = c.maxBoardY;
    return g;
}

}  // namespace board

template <class Self, class Controller>
class BlockMechanics : public BlockMotion<Self, Controller> {
public:
    using Motion = BlockMotion<Self, Controller>;
    using Motion::isMoving;
    using tu::Component::gameObject;

    tu::Vec3 mouseDistance{};   // block position minus pointer at the press (x, y); z is the block's own
    bool isCoined = false;      // carries a coin (child 0 shown)
    bool isAttached = false;    // joined to a partner
    bool attachParent = false;  // owns the join: the enabled fixed joint and the line (its child 1 at rest)
    tu::Handle<Cell> cell;
    tu::Handle<tu::SpriteRenderer> render;
    std::vector<tu::Handle<Self>> upBlocks, downBlocks, leftBlocks, rightBlocks;  // declared; no behaviour uses them
    std::vector<tu::Handle<Self>> listAllBlocksAttachTo;                          // partners
    std::vector<tu::Handle<tu::Object>> listLine;                                 // line objects this block owns

    // --- identity -------------------------------------------------------------------------------------------
    int32_t ID() const { return id; }
    /// Renames the object "BlockID_<v>"; 0..19 set the tier and its picture, 30 the star block (picture 20);
    /// any other value changes only the name.
    void ID(int32_t v) {
        gameObject()->name = "BlockID_" + std::to_string(v);
        if (v >= 0 && v <= board::kTopTier) {
            id = v;
            showPicture(v);
        } else if (v == board::kStarId) {
            showPicture(board::kStarPicture);
            id = v;
        }
    }
    bool isDestroyed() const { return destroyed; }

    /// Shows or hides the coin marker (child 0).
    void coinCheck(bool flag) {
        isCoined = flag;
        if (tu::Object* marker = gameObject()->child(0)) marker->setActive(flag);
    }

    // --- motion ---------------------------------------------------------------------------------------------
    /// One drag follow step toward `target` (every caller passes speed 0).
    void Move(tu::Vec3 target, float /*speed*/) {
        float f = std::clamp(tu::rt().deltaTime() * board::kFollowRate, 0.f, 1.f);
        tu::Object* o = gameObject();
        tu::Vec3 p = o->position();
        o->setPosition(p + (target - p) * f);
    }

    /// This block alone could fall one row.
    bool CanMoveDownOne() {
        Cell* c = cell.get();
        Cell* below = c ? c->cellDown.get() : nullptr;
        if (!below || Self::cellLink(*below)) return false;
        return DownCol() == nullptr;
    }

    /// This block and every partner could fall one row.
    bool CanMoveDown() {
        for (auto& h : listAllBlocksAttachTo)
            if (Self* p = h.get())
                if (!p->CanMoveDownOne()) return false;
        return CanMoveDownOne();
    }

    /// Falls one row in 0.05 s (the partners of a falling block). A partner still joined waits there for its
    /// attach parent's next row, so the pair stays level; a block no longer joined keeps falling on its own.
    void MoveDownOne() {
        if (this->fallUnderWay() || !CanMoveDown()) return;
        Cell* below = stepTo(cell->cellDown.get());
        this->tweenTo(below, board::kFallOneTime, tu::Ease::Linear, [](Self& b) {
            if (!b.isAttached && b.CanMoveDownOne()) b.MoveDownOne();
        });
    }

    /// Falls as far as possible at 0.1 s per row; with moveAttack the partners are started falling too.
    void MoveDown(bool moveAttack) {
        if (this->fallUnderWay()) return;
        if (!CanMoveDown()) {
            self().onCannotFall();
            return;
        }
        if (moveAttack) {
            // A partner riding on this block (a dropped drag leaves it a child) is stepped and carried with it
            // below; a fall of its own as well would claim a second row, the cell of the block beneath.
            auto partners = listAllBlocksAttachTo;
            for (auto& h : partners)
                if (Self* p = h.get(); p && p != &self() && p->gameObject()->parent() != gameObject()) p->MoveDownOne();
        }
        stepRiders();
        Cell* below = stepTo(cell->cellDown.get());
        this->tweenTo(below, board::kFallTime, tu::Ease::Linear, [moveAttack](Self& b) {
            Cell* c = b.cell.get();
            Cell* next = c ? c->cellDown.get() : nullptr;
            if (next && !Self::cellLink(*next))
                b.MoveDown(moveAttack);
            else
                b.onFallEnded();
        });
    }

    /// The cell nearest to the block's position that is free or holds this block; ties keep the lower column,
    /// then the lower row. None only when every cell holds another block.
    Cell* GetNearestCell() {
        Controller* c = Controller::instance;
        if (!c) return nullptr;
        float best = board::kSearchStart;
        Cell* result = nullptr;
        tu::Vec3 p = gameObject()->position();
        for (auto& column : c->Cells)
            for (auto& h : column) {
                Cell* cl = h.get();
                if (!cl) continue;
                float d = tu::distance(p, cl->gameObject()->position());
                Self* holder = Self::cellLink(*cl).get();
                if (d < best && (!holder || holder == &self())) {
                    result = cl;
                    best = d;
                }
            }
        return result;
    }

    /// Where this block and its partners go together: the cell nearest to this block that is free (or its own)
    /// and whose neighbour at each partner's offset (one column to the side, for a join) is free or held by one
    /// of them. So a pair moves its registration as one and never splits. Without partners, or where no such
    /// place is left, the nearest cell as GetNearestCell finds it.
    Cell* GetNearestCellWithPartners() {
        Controller* c = Controller::instance;
        if (!c || listAllBlocksAttachTo.empty()) return GetNearestCell();
        tu::Vec3 p = gameObject()->position();
        float best = board::kSearchStart;
        Cell* result = nullptr;
        for (auto& column : c->Cells)
            for (auto& h : column) {
                Cell* cl = h.get();
                if (!cl) continue;
                float d = tu::distance(p, cl->gameObject()->position());
                if (d >= best || !groupFitsAt(*cl)) continue;
                result = cl;
                best = d;
            }
        return result ? result : GetNearestCell();
    }
    /// Registers this block on `n` and each partner on the cell at its offset from `n` (its own nearest cell when
    /// that lies off the board or is taken), releasing the cells they held.
    void registerWithPartners(Cell* n) {
        releaseCell();
        for (auto& ph : listAllBlocksAttachTo)
            if (Self* partner = ph.get()) partner->releaseCell();
        registerOn(n);
        for (auto& ph : listAllBlocksAttachTo) {
            Self* partner = ph.get();
            if (!partner) continue;
            Cell* pc = n ? partnerCellFrom(*n, *partner) : nullptr;
            if (!pc || Self::cellLink(*pc)) pc = partner->GetNearestCell();
            if (pc) partner->registerOn(pc);
        }
    }

    /// Rises one row, or enters the board from below into the nearest free cell (a block of a new line). When the
    /// cell above is taken the block stays where it is, at rest.
    void MoveUp() {
        if (self().moveUpSkipped()) return;
        if (Cell* c = cell.get()) {
            Cell* up = c->cellUp.get();
            if (!up || Self::cellLink(*up)) return;
            Self::cellLink(*c) = nullptr;
            cell = up;
        } else {
            cell = GetNearestCell();
        }
        Cell* target = cell.get();
        if (!target) return;  // no free cell at all; the rising pass runs only with the top row free
        Self::cellLink(*target) = &self();
        this->tweenTo(target, board::kRiseTime, tu::Ease::Linear, [](Self&) {});
    }

    /// Settles into the nearest free cell (after a partner merged away); on arrival the customisation point runs.
    void MoveToNearest() {
        Cell* n = GetNearestCell();
        if (!n) return;
        releaseCell();
        Self::cellLink(*n) = &self();
        cell = n;
        this->tweenTo(n, board::kNearestTime, tu::Ease::OutQuad, [](Self& b) { b.onNearestArrived(); });
    }

    // --- neighbour probes: the collider of a blocking neighbour on that side, or none --------------------------
    tu::BoxShape* RightCol() { return probe({0.5f, board::kProbeSide}, {0.5f, -board::kProbeSide}, {1, 0}); }
    tu::BoxShape* LeftCol() { return probe({-0.5f, board::kProbeSide}, {-0.5f, -board::kProbeSide}, {-1, 0}); }
    tu::BoxShape* UpCol() { return probe({-board::kProbeSide, 0.5f}, {board::kProbeSide, 0.5f}, {0, 1}); }
    tu::BoxShape* DownCol() { return probe({-board::kProbeSide, -0.5f}, {board::kProbeSide, -0.5f}, {0, -1}); }

    // --- default customisation points ----------------------------------------------------------------------
    void onCannotFall() { settlePartners(); }
    void onFallEnded() { settlePartners(); }
    bool moveUpSkipped() {
        if (isMoving) return true;
        Controller* c = Controller::instance;
        Self* sel = c ? c->blockSelected.get() : nullptr;
        if (!sel) return false;
        if (sel == &self()) return true;
        for (auto& h : sel->listAllBlocksAttachTo)
            if (h.get() == &self()) return true;
        return false;
    }
    void onNearestArrived() {
        if (Controller* c = Controller::instance) c->AllBlockMerge();
    }

    // --- shared helpers -------------------------------------------------------------------------------------
    /// At the end or refusal of a fall the pair comes to rest as one (restGroup): the partners beside this block's
    /// cell, or the pair moved as one to the nearest place with room for both where a cell beside it was taken
    /// meanwhile (a partner registered on a cell of its own would rest a row or a column apart), each standing
    /// exactly on its cell under the board. The pair is placed even where it still fits: the rest snap places only
    /// the attach parent, so nothing else would bring a partner left off its cell back.
    void settlePartners() {
        if (!listAllBlocksAttachTo.empty()) this->restGroup();
    }
    /// Brings the block level with `other` (same height), the way the two members of a join stand.
    void levelWith(const Self& other) {
        tu::Vec3 p = gameObject()->position();
        p.y = other.gameObject()->position().y;
        gameObject()->setPosition(p);
    }
    /// The rest snap's placement: exactly on the registered cell's centre.
    void placeOnCell() {
        if (Cell* c = cell.get()) gameObject()->setPosition(c->gameObject()->position());
    }
    /// Clears the registered cell's link (the block keeps naming the cell until it claims another).
    void releaseCell() {
        if (Cell* c = cell.get()) Self::cellLink(*c) = nullptr;
    }
    /// Registers on `c` both ways (releasing nothing).
    void registerOn(Cell* c) {
        cell = c;
        if (c) Self::cellLink(*c) = &self();
    }
    /// The drag's start at a press: records the pointer offsets, makes this block the controller's selection and
    /// carries its partners as children, every one of them marked moving. A motion under way (a fall, rise, snap
    /// or merge slide) ends where it stands: the pointer moves the block from now on, and a completion left
    /// running would re-aim it each step, carry it off the board or settle its partners back under the board
    /// while it is still held. The partners stand level
    /// with it, as a join does at rest (a partner falls its row faster than the block it is joined to).
    void startDrag() {
        Controller* c = Controller::instance;
        if (!c) return;
        tu::Vec2 w = tu::rt().input().pointer;
        this->stopMotion();
        // A drag dropped without its release (a line rising) leaves the partners children of the block that was
        // held; pressing one of them must not make the two each other's parent.
        if (tu::Object* b = c->board.get(); b && gameObject()->parent() != b) gameObject()->setParent(b);
        for (auto& h : listAllBlocksAttachTo)
            if (Self* partner = h.get()) {
                partner->stopMotion();
                partner->levelWith(self());
            }
        // A block pressed as it rises into the board from below, or with a partner still past an edge (its release
        // snap cut short), is brought inside it with its partners: no block of a held group stands outside the
        // board's bounds, and a pair keeps its members side by side.
        tu::Vec3 p = gameObject()->position();
        board::GroupBounds g = board::groupBounds(*c, self());
        tu::Vec3 shift{std::clamp(p.x, g.x0, g.x1) - p.x, std::clamp(p.y, g.y0, g.y1) - p.y, 0};
        std::vector<tu::Vec3> to;
        for (auto& h : listAllBlocksAttachTo)
            if (Self* partner = h.get()) to.push_back(partner->gameObject()->position() + shift);
        p = p + shift;
        gameObject()->setPosition(p);
        mouseDistance = {p.x - w.x, p.y - w.y, p.z};
        c->blockSelected = &self();
        this->syncHeld();
        size_t i = 0;
        for (auto& h : listAllBlocksAttachTo) {
            Self* partner = h.get();
            if (!partner) continue;
            tu::Vec3 pp = to[i++];
            partner->gameObject()->setPosition(pp);
            partner->mouseDistance = {pp.x - w.x, pp.y - w.y, pp.z};
            partner->gameObject()->setParent(gameObject());
            partner->syncHeld();
        }
    }
    /// The fields and operations both blocks show to the runner and tools.
    void inspectMechanics(tu::Inspector& in) {
        in.field("isMoving", isMoving);
        in.field("isCoined", isCoined);
        in.field("isAttached", isAttached);
        in.field("attachParent", attachParent);
        in.field("id", id);
        in.field("destroyed", destroyed);
        in.sprite("render", render.get());
        in.opInt("ID", [this](int v) { ID(v); });
        in.opInt("coinCheck", [this](int v) { coinCheck(v != 0); });
        in.op("MoveDownOne", [this] { MoveDownOne(); });
        in.opInt("MoveDown", [this](int v) { MoveDown(v != 0); });
        in.op("MoveUp", [this] { MoveUp(); });
        in.op("MoveToNearest", [this] { MoveToNearest(); });
    }

    void Awake() override { resolveRender(); }
    void OnEnable() override {
        isAttached = false;
        destroyed = false;
    }

protected:
    int32_t id = 0;
    bool destroyed = false;

    Self& self() { return static_cast<Self&>(*this); }

    /// The cell at `partner`'s offset from `from` (rounded to whole cells), or none off the board.
    Cell* partnerCellFrom(const Cell& from, const Self& partner) {
        Controller* c = Controller::instance;
        tu::Vec3 d = partner.gameObject()->position() - gameObject()->position();
        int x = from.x + int(std::lround(d.x)), y = from.y + int(std::lround(d.y));
        if (!c || x < 0 || y < 0 || size_t(x) >= c->Cells.size() || size_t(y) >= c->Cells[size_t(x)].size())
            return nullptr;
        return c->Cells[size_t(x)][size_t(y)].get();
    }
    /// `at` is free for this block and the cell at each partner's offset from it is free for the partner.
    bool groupFitsAt(Cell& at) {
        if (!freeForGroup(&at)) return false;
        for (auto& ph : listAllBlocksAttachTo)
            if (Self* partner = ph.get(); partner && !freeForGroup(partnerCellFrom(at, *partner))) return false;
        return true;
    }
    /// Partners riding on this block (children of its object, as after a release) claim the row below with it, so
    /// no other block takes a cell they are passing through and their registration never lags behind the drawing.
    void stepRiders() {
        for (auto& ph : listAllBlocksAttachTo) {
            Self* p = ph.get();
            Cell* from = p ? p->cell.get() : nullptr;
            if (from && from->cellDown && p->gameObject()->parent() == gameObject()) p->stepTo(from->cellDown.get());
        }
    }
    /// The cell exists and is free, or held by this block or one of its partners.
    bool freeForGroup(Cell* cl) {
        if (!cl) return false;
        Self* holder = Self::cellLink(*cl).get();
        if (!holder || holder == &self()) return true;
        return std::any_of(listAllBlocksAttachTo.begin(), listAllBlocksAttachTo.end(),
                           [holder](const tu::Handle<Self>& h) { return h.get() == holder; });
    }

    /// Claims `next` (its link names this block), releases the current cell and makes `next` the cell.
    Cell* stepTo(Cell* next) {
        Cell* old = cell.get();
        Self::cellLink(*next) = &self();
        if (old) Self::cellLink(*old) = nullptr;
        cell = next;
        return next;
    }

    tu::BoxShape* probe(tu::Vec2 off1, tu::Vec2 off2, tu::Vec2 dir) {
        tu::Vec3 p = gameObject()->position();
        tu::Physics& ph = tu::rt().physics();
        tu::RayHit first = ph.raycast({p.x + off1.x, p.y + off1.y}, dir, board::kProbeLength);
        tu::RayHit second = ph.raycast({p.x + off2.x, p.y + off2.y}, dir, board::kProbeLength);
        if (first && blocksProbe(first.shape)) return first.shape;
        if (second && blocksProbe(second.shape)) return second.shape;
        return nullptr;
    }

    /// A hit blocks when it is a block (found through AllBlocksDict) with another ID that is not moving.
    bool blocksProbe(tu::BoxShape* s) const {
        Controller* c = Controller::instance;
        if (!c) return false;
        auto it = c->AllBlocksDict.find(s->gameObject()->id());
        if (it == c->AllBlocksDict.end()) return false;
        const Self* other = it->second.get();
        return other && other->ID() != id && !other->isMoving;
    }

    void resolveRender() {
        // A copy made from the template must draw with its own renderer, not the template's.
        tu::SpriteRenderer* r = render.get();
        if (!r || r->gameObject() != gameObject()) render = gameObject()->template get<tu::SpriteRenderer>();
    }

    void showPicture(int index) {
        resolveRender();
        tu::SpriteRenderer* r = render.get();
        if (!r) return;
        Controller* c = Controller::instance;
        int pic = c ? c->blockSpritesDatabase.picture(index) : -1;
        r->sprite = pic >= 0 ? pic : index;  // a short picture list is a scene fault: fall back to the standard one
    }
};

namespace board {

/// Builds the controller's grid: boardW x boardH cells from the pool (prefapsDatabase.cellPrefap) centred at
/// board.x - boardW/2 + 0.5 + i, board.y - boardH/2 + 0.5 + j (integer halves), named "Cell_i_j", children of
/// `board`; widens the bounds from 0; then links the neighbours column by column with `linkNeighbours`.
template <class Controller>
void buildBoard(Controller& c, void (Cell::*linkNeighbours)()) {
    c.maxBoardX = c.minBoardX = c.maxBoardY = c.minBoardY = 0;
    int32_t w = std::max<int32_t>(c.boardW, 0), h = std::max<int32_t>(c.boardH, 0);
    c.Cells.assign(size_t(w), std::vector<tu::Handle<Cell>>(size_t(h)));
    c.listAllCell.clear();
    tu::Object* boardObj = c.board.get();
    tu::Vec3 origin = boardObj ? boardObj->position() : tu::Vec3{};
    for (int32_t i = 0; i < w; ++i)
        for (int32_t j = 0; j < h; ++j) {
            tu::Vec3 centre{origin.x - float(w / 2) + 0.5f + float(i), origin.y - float(h / 2) + 0.5f + float(j), 0};
            tu::Object* o = SimplePool::Spawn(c.prefapsDatabase.cellPrefap.get(), centre, 0);
            Cell* cl = o ? o->get<Cell>() : nullptr;
            if (!cl) continue;  // a scene without a cell template: nothing to build
            o->name = "Cell_" + std::to_string(i) + "_" + std::to_string(j);
            if (boardObj) o->setParent(boardObj);
            cl->x = i;
            cl->y = j;
            cl->block = nullptr;
            cl->tBlock = nullptr;
            c.Cells[size_t(i)][size_t(j)] = cl;
            c.listAllCell.push_back(cl);
            c.maxBoardX = std::max(c.maxBoardX, centre.x);
            c.minBoardX = std::min(c.minBoardX, centre.x);
            c.maxBoardY = std::max(c.maxBoardY, centre.y);
            c.minBoardY = std::min(c.minBoardY, centre.y);
        }
    for (auto& column : c.Cells)
        for (auto& cl : column)
            if (Cell* p = cl.get()) (p->*linkNeighbours)();
}

/// What both controllers show alike to the runner and tools: the milestone panel, the board object, the toast
/// (the parent of ToastText) and its text, the grid size, levelMax and the bounds.
template <class Controller>
void inspectController(tu::Inspector& in, Controller& c) {
    in.object("CongratulationPanel", c.CongratulationPanel.get());
    in.object("board", c.board.get());
    in.object("toast", c.ToastText ? c.ToastText->gameObject()->parent() : nullptr);
    in.text("ToastText", c.ToastText.get());
    in.field("boardW", c.boardW);
    in.field("boardH", c.boardH);
    in.field("levelMax", c.levelMax);
    in.field("maxBoardX", c.maxBoardX);
    in.field("minBoardX", c.minBoardX);
    in.field("maxBoardY", c.maxBoardY);
    in.field("minBoardY", c.minBoardY);
}

/// One drag step with limits: the dragged block glides toward the pointer, kept inside the board's bounds with
/// its partners and 0.94 from every blocking neighbour of itself and of each partner (shifted by the partner's
/// offset).
template <class Controller>
void moveBlockSelected(Controller& c) {
    using BlockT = std::remove_pointer_t<decltype(c.blockSelected.get())>;
    BlockT* sel = c.blockSelected.get();
    if (!sel) return;
    c.listBlockCheck.clear();
    c.listBlockCheck.push_back(sel);
    for (auto& p : sel->listAllBlocksAttachTo) c.listBlockCheck.push_back(p);
    tu::Vec2 w = tu::rt().input().pointer;
    c.mousePos = {w.x, w.y, 0};
    float R = c.maxBoardX, L = c.minBoardX, T = c.maxBoardY, D = c.minBoardY;
    for (auto& h : c.listBlockCheck) {
        BlockT* b = h.get();
        if (!b) continue;
        tu::Vec3 P = b->gameObject()->position();
        tu::Vec3 S = sel->gameObject()->position();
        auto at = [](tu::BoxShape* s) { return s->gameObject()->position(); };
        if (P.x > c.maxBoardX)
            R = std::min(R, S.x);
        else if (tu::BoxShape* n = b->RightCol())
            R = std::min(R, at(n).x - kContact - (P.x - S.x));
        if (P.x < c.minBoardX)
            L = std::max(L, S.x);
        else if (tu::BoxShape* n = b->LeftCol())
            L = std::max(L, at(n).x + kContact - (P.x - S.x));
        if (P.y > c.maxBoardY)
            T = std::min(T, S.y);
        else if (tu::BoxShape* n = b->UpCol())
            T = std::min(T, at(n).y - kContact - (P.y - S.y));
        if (P.y < c.minBoardY)
            D = std::max(D, S.y);
        else if (tu::BoxShape* n = b->DownCol())
            D = std::max(D, at(n).y + kContact - (P.y - S.y));
    }
    // When limits cross, left and bottom win; but a limit taken from a partner's neighbour can lie past the far
    // bound (a partner left behind), and no block of the group leaves the board: the held block stands where
    // each partner, at its offset, is still inside the bounds.
    GroupBounds g = groupBounds(c, *sel);
    float x = std::clamp(std::max(std::min(c.mousePos.x, R), L), g.x0, g.x1);
    float y = std::clamp(std::max(std::min(c.mousePos.y, T), D), g.y0, g.y1);
    c.mousePos.x = x;
    c.mousePos.y = y;
    sel->Move({x, y, 0}, 0);
}

/// Drag re-registration: when the dragged block's nearest cell (leaving each partner its cell beside it) is another
/// one, the block and its partners move their registration there. True when it moved (the main game then runs its
/// gravity pass).
template <class BlockT>
bool followNearestCell(BlockT& sel) {
    // The cell found is free or held by the pair itself (a pair moving one column sideways).
    Cell* n = sel.GetNearestCellWithPartners();
    if (!n || n == sel.cell.get()) return false;
    sel.registerWithPartners(n);
    return true;
}

/// The release: the dragged block registers on its nearest cell (its partners beside it), snaps there in 0.1 s and
/// then falls, the partners riding along.
template <class BlockT>
void releaseOnNearestCell(BlockT& sel) {
    Cell* c = sel.GetNearestCellWithPartners();
    if (!c) return;
    sel.registerWithPartners(c);
    sel.tweenTo(c, kReleaseSnapTime, tu::Ease::OutQuad, [](BlockT& b) { b.MoveDown(false); });
}

/// The pointer let go of the dragged block: the release snap, then the selection ends (the snap and the partners
/// riding on it keep the group moving; a block with no cell to go to comes to rest where it is).
template <class Controller>
void release(Controller& c) {
    if (auto* sel = c.blockSelected.get()) releaseOnNearestCell(*sel);
    dropDrag(c);
}

}  // namespace board
