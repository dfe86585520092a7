// A program-wide pool per template object: spawning reuses a waiting copy or makes a new one; despawning
// deactivates a copy and queues it. The pools outlive scene loads; copies destroyed meanwhile are dropped.
#pragma once

#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/runtime.h"

class SimplePool {
public:
    static constexpr int DEFAULT_POOL_SIZE = 3;

    class Pool {
    public:
        Pool(tu::Object* prefab, int initialQty);
        int StackCount() const { return int(_inactive.size()); }
        tu::Object* Spawn(const tu::Vec3& pos, float rot);
        template <class T>
        T* Spawn(const tu::Vec3& pos, float rot) {
            tu::Object* o = Spawn(pos, rot);
            return o ? o->get<T>() : nullptr;
        }
        void Despawn(tu::Object* obj);
        bool isMember(int id) const { return MemberIDs.count(id) != 0; }
        bool queued(const tu::Object* obj) const;
        void destroyAll();
        void collectQueued(std::vector<tu::Object*>& out) const;

    private:
        int32_t _nextId = 1;
        std::deque<tu::Handle<tu::Object>> _inactive;
        std::vector<tu::Handle<tu::Object>> _active;
        std::unordered_set<int> MemberIDs;
        tu::Handle<tu::Object> prefab;
    };

    static std::vector<tu::Object*> Preload(tu::Object* prefab, int qty, tu::Object* newParent = nullptr);
    static tu::Object* Spawn(tu::Object* prefab, const tu::Vec3& pos, float rot = 0);
    static tu::Object* Spawn(tu::Object* prefab) { return Spawn(prefab, {}, 0); }
    template <class T>
    static T* Spawn(T* component, const tu::Vec3& pos = {}, float rot = 0) {
        tu::Object* o = component ? Spawn(component->gameObject(), pos, rot) : nullptr;
        return o ? o->get<T>() : nullptr;
    }
    static void Despawn(tu::Object* obj);
    static int GetStackCount(tu::Object* prefab);
    static void ClearPool();
    /// Every pooled copy waiting in a queue (for invariant checks).
    static std::vector<tu::Object*> queuedCopies();

private:
    static void Init(tu::Object* prefab, int qty);
    static Pool* find(tu::Object* prefab);
    static inline std::vector<std::pair<int, Pool>>* _pools = nullptr;
};
