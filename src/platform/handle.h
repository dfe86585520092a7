// Generation-checked handles to runtime entities (objects and components).
//
// Every entity takes a slot in one process-wide table when it is made; the slot's generation goes up when the
// entity is finally deleted (destruction is deferred to the end of the frame), so a Handle kept across frames
// reads as none from then on instead of dangling. Handles are cheap values: copy them freely, never keep raw
// pointers to entities across frames.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tu {

class Entity {
public:
    Entity();
    Entity(const Entity&);  // a copy is a new entity with a slot of its own
    Entity& operator=(const Entity&) = delete;
    virtual ~Entity();
    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return gen_; }
    static Entity* lookup(uint32_t slot, uint32_t gen);

private:
    uint32_t slot_ = 0, gen_ = 0;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* p) {
        if (p) {
            slot_ = p->slot();
            gen_ = p->generation();
        }
    }
    T* get() const { return slot_ ? static_cast<T*>(Entity::lookup(slot_, gen_)) : nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "handle reads as none");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Handle& o) const { return get() == o.get(); }
    bool operator!=(const Handle& o) const { return !(*this == o); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator!=(std::nullptr_t) const { return get() != nullptr; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { slot_ = gen_ = 0; }

private:
    uint32_t slot_ = 0, gen_ = 0;
};

}  // namespace tu
