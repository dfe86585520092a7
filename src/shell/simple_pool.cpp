// Object pool.
#include "shell/simple_pool.h"

#include <algorithm>

#include "platform/log.h"

// Recycles copies of template objects, with one pool per template id in a list created on first
// use. A spawn finds or creates the template's pool, which hands out its longest-waiting live copy
// or instantiates a new one; a despawn finds the owning pool by the copy's id and queues the copy
// again. Copies are held by handle, so one destroyed elsewhere reads as null and is skipped.
SimplePool::Pool::Pool(tu::Object* p, int) : prefab(p) {}

tu::Object* SimplePool::Pool::Spawn(const tu::Vec3& pos, float rot) {
    while (!_inactive.empty()) {
        tu::Object* obj = _inactive.front().get();
        _inactive.pop_front();
        if (!obj) continue;  // destroyed while waiting, e.g. with the scene that held it
        _active.push_back(obj);
        // Placed before it is activated, so code that runs on activation sees the new position.
        obj->setPosition(pos);
        obj->setRotation(rot);
        obj->setActive(true);
        return obj;
    }
    tu::Object* tmpl = prefab.get();
    if (!tmpl) return nullptr;
    tu::Object* obj = tu::Instantiate(tmpl, pos, rot);
    obj->name = tmpl->name + " (" + std::to_string(_nextId++) + ")";
    MemberIDs.insert(obj->id());
    _active.push_back(obj);
    return obj;
}

void SimplePool::Pool::Despawn(tu::Object* obj) {
    // An inactive copy returns early, so a second despawn cannot queue it twice and hand it to two
    // callers.
    if (!obj->activeSelf()) return;
    obj->setActive(false);
    auto it = std::find(_active.begin(), _active.end(), tu::Handle<tu::Object>(obj));
    if (it != _active.end()) _active.erase(it);
    _inactive.push_back(obj);
}

bool SimplePool::Pool::queued(const tu::Object* obj) const {
    for (auto& h : _inactive)
        if (h.get() == obj) return true;
    return false;
}

void SimplePool::Pool::destroyAll() {
    for (auto& h : _inactive)
        if (h) tu::Destroy(h.get());
    for (auto& h : _active)
        if (h) tu::Destroy(h.get());
}

void SimplePool::Pool::collectQueued(std::vector<tu::Object*>& out) const {
    for (auto& h : _inactive)
        if (h) out.push_back(h.get());
}

void SimplePool::Init(tu::Object* prefab, int qty) {
    if (!_pools) _pools = new std::vector<std::pair<int, Pool>>();
    if (!prefab) return;
    if (find(prefab)) return;
    // Appending can move the pools in memory, so a pointer from find holds only until the next new
    // template is added.
    _pools->emplace_back(prefab->id(), Pool(prefab, qty));
}

SimplePool::Pool* SimplePool::find(tu::Object* prefab) {
    if (!_pools || !prefab) return nullptr;
    for (auto& [id, pool] : *_pools)
        if (id == prefab->id()) return &pool;
    return nullptr;
}

std::vector<tu::Object*> SimplePool::Preload(tu::Object* prefab, int qty, tu::Object* newParent) {
    Init(prefab, qty);
    std::vector<tu::Object*> out;
    if (qty <= 0) return out;
    for (int i = 0; i < qty; ++i) {
        // All copies are taken before any goes back; despawning inside this loop would let later
        // turns reuse earlier copies. With two live copies waiting and qty 5, three are created.
        tu::Object* o = Spawn(prefab, {}, 0);
        out.push_back(o);
        if (o && newParent) o->setParent(newParent, false);
    }
    for (tu::Object* o : out)
        if (o) Despawn(o);
    return out;
}

tu::Object* SimplePool::Spawn(tu::Object* prefab, const tu::Vec3& pos, float rot) {
    Init(prefab, DEFAULT_POOL_SIZE);
    Pool* p = find(prefab);
    return p ? p->Spawn(pos, rot) : nullptr;
}

void SimplePool::Despawn(tu::Object* obj) {
    if (!obj) return;
    if (_pools)
        for (auto& [id, pool] : *_pools)
            if (pool.isMember(obj->id())) {
                pool.Despawn(obj);
                return;
            }
    tu::logLine("Object '" + obj->name + "' wasn't spawned from a pool. Destroying it instead.");
    tu::Destroy(obj);
}

// Counts queue entries, including copies destroyed while waiting, which queuedCopies leaves out.
int SimplePool::GetStackCount(tu::Object* prefab) {
    if (!_pools) _pools = new std::vector<std::pair<int, Pool>>();
    Pool* p = find(prefab);
    return p ? p->StackCount() : 0;
}

void SimplePool::ClearPool() {
    if (_pools && !_pools->empty()) {
        for (auto& [id, pool] : *_pools) pool.destroyAll();
    }
    // Dropping the pools also discards their member ids and name counters, so numbering starts
    // again at 1.
    if (_pools) _pools->clear();
}

std::vector<tu::Object*> SimplePool::queuedCopies() {
    std::vector<tu::Object*> out;
    if (_pools)
        for (auto& [id, pool] : *_pools) pool.collectQueued(out);
    return out;
}
