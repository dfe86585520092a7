// Entity slots, objects (hierarchy, activation, transforms) and component enabling.
#include "platform/object.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime.h"

namespace tu {

namespace {
struct Slot {
    Entity* ptr = nullptr;
    // Must match for lookup to return the entity. It goes up at each release, so a slot number
    // remembered from an earlier occupant stops resolving.
    uint32_t gen = 1;
};
// One table for the whole process, never destroyed, so entities released during exit still find it.
struct SlotTable {
    // Slot 0 never enters the free list, so takeSlot cannot hand it out and its pointer stays
    // null.
    std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is "none"
    std::vector<uint32_t> free;
};
SlotTable& table() {
    static SlotTable* t = new SlotTable();
    return *t;
}
std::vector<Slot>& slots() { return table().slots; }
std::vector<uint32_t>& freeSlots() { return table().free; }
uint32_t takeSlot(Entity* e) {
    auto& s = slots();
    auto& f = freeSlots();
    uint32_t i;
    if (!f.empty()) {
        i = f.back();
        f.pop_back();
    } else {
        i = uint32_t(s.size());
        s.push_back({});
    }
    s[i].ptr = e;
    return i;
}
}  // namespace

Entity::Entity() {
    slot_ = takeSlot(this);
    gen_ = slots()[slot_].gen;
}
// A copy takes a slot of its own, so references to the source never resolve to the copy.
Entity::Entity(const Entity&) : Entity() {}
Entity::~Entity() {
    auto& s = slots()[slot_];
    s.ptr = nullptr;
    // Bumped before the slot becomes reusable: if slot 5 dies at generation 1, lookup(5, 1) gives
    // null even after a new entity moves in at generation 2.
    ++s.gen;
    freeSlots().push_back(slot_);
}
Entity* Entity::lookup(uint32_t slot, uint32_t gen) {
    auto& s = slots();
    if (slot >= s.size() || s[slot].gen != gen) return nullptr;
    return s[slot].ptr;
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // On an inactive object only the flag changes; the runtime is not called.
    if (!object_ || !object_->activeInHierarchy()) return;
    if (on)
        rt().enableComponent(this);
    else
        rt().disableComponent(this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy(); }

Object::Object(std::string n) : name(std::move(n)) {}
Object::~Object() = default;

void Object::attach(std::unique_ptr<Component> c) {
    c->object_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    if (template_) return;
    rt().componentAttached(raw);
    if (activeInHierarchy_ && !rt().building()) rt().enableComponent(raw);
}

void Object::setActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    if (template_ || rt().building()) return;
    // A root has no parent to ask, so being in the scene stands in for an active parent.
    refreshActive(parent_ ? parent_->activeInHierarchy_ : inScene_);
}

void Object::refreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_ && !template_ && !destroyPending_;
    // Children depend only on this result, so when it is unchanged the whole subtree can be
    // skipped.
    if (now == activeInHierarchy_) {
        return;
    }
    // Set before any callback runs, so a nested setActive compares against the new state.
    activeInHierarchy_ = now;
    // A deactivated object's tweens end here, without their completions: a pooled copy handed out again in the
    // same frame must not finish a motion of its earlier life.
    if (!now) rt().killTweens(this);
    // Components may add or remove siblings' state; walk by index over a stable count.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (now)
            rt().enableComponent(c);
        else
            rt().disableComponent(c);
        if (activeInHierarchy_ != now) return;  // a callback flipped us again; that call finished the walk
    }
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->refreshActive(activeInHierarchy_);
}

void Object::setParent(Object* p, bool worldPositionStays) {
    if (p == parent_) return;
    ++transformEpoch;
    // The world pose must be read while the old parent is still linked, since it derives through
    // the parents.
    Vec3 wp = position();
    float wr = rotation();
    if (parent_) {
        auto& ch = parent_->children_;
        ch.erase(std::remove(ch.begin(), ch.end(), this), ch.end());
    } else if (inScene_) {
        rt().rootRemoved(this);
    }
    parent_ = p;
    if (p) {
        p->children_.push_back(this);
    } else if (inScene_) {
        rt().rootAdded(this);
    }
    // Without this the local values are kept, and the object takes up the same offset under its
    // new parent.
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
    }
    if (!template_ && !rt().building()) refreshActive(p ? p->activeInHierarchy_ : inScene_);
}

float Object::rotation() const { return (parent_ ? parent_->rotation() : 0.f) + euler_.z; }

void Object::setRotation(float degrees) {
    // The inverse of rotation(): a world angle of 120 under a parent at 90 stores 30.
    euler_.z = degrees - (parent_ ? parent_->rotation() : 0.f);
    ++transformEpoch;
}

Vec3 Object::position() const {
    if (!parent_) return local_;
    Vec3 pp = parent_->position();
    float r = parent_->rotation();
    if (r == 0) return pp + local_;
    float s, c;
    sinCosDegrees(r, s, c);
    // A parent at (2, 3) turned 90 degrees puts local (1, 0) at world (2, 4); z is only added.
    return {pp.x + c * local_.x - s * local_.y, pp.y + s * local_.x + c * local_.y, pp.z + local_.z};
}

void Object::setPosition(const Vec3& p) {
    ++transformEpoch;
    if (!parent_) {
        local_ = p;
        return;
    }
    Vec3 d = p - parent_->position();
    float r = parent_->rotation();
    if (r == 0) {
        local_ = d;
        return;
    }
    float s, c;
    // Turning by the negative angle undoes position(): world (2, 4) under that parent gives d =
    // (0, 1) and local (1, 0) again.
    sinCosDegrees(-r, s, c);
    local_ = {c * d.x - s * d.y, s * d.x + c * d.y, d.z};
}

}  // namespace tu
