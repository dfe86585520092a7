// The runtime's frame loop, object lifetime, scenes, routines, delayed calls and tweens.
#include "platform/runtime.h"

#include <algorithm>
#include <cassert>

#include "platform/log.h"
#include "platform/widgets.h"

namespace tu {

namespace {
constexpr double kEps = 1e-6;  // due-time slack so that six 1/60 s frames count as 0.1 s
}

// One started routine. It is held by pointer, so references to it survive growth of the list, and
// it stays in the list with dead set until endOfFrameCleanup.
struct Runtime::RoutineRec {
    RoutineCoro h;
    Handle<Component> owner;
    uint64_t id = 0;
    // running is set while the body executes. A stop that arrives then only sets stopped, and
    // resume ends the routine once the body has suspended.
    bool running = false, stopped = false, dead = false;
    // Frame number of the last start or regular-pass resume. It keeps the regular pass from
    // resuming a routine twice in one frame.
    uint64_t resumedFrame = 0;
};

// One delayed call. A negative period marks a one-shot; runInvokes reschedules only when the
// period is above zero.
struct Runtime::InvokeRec {
    Handle<Component> owner;
    std::string name;
    double due = 0, period = -1;
    std::function<void()> fn;
    bool dead = false;
};

// Tween slots are reused: a dead one is filled again by tweenMove under a new id, so a handle to
// the earlier tween no longer matches. A new slot counts as dead until it is filled in.
struct Runtime::TweenRec {
    uint64_t id = 0;
    Handle<Object> target;
    Vec3 from, to;
    float duration = 0, elapsed = 0;
    Ease ease = Ease::Linear;
    std::function<void()> done;
    bool dead = true;
};

// ---------------------------------------------------------------- call lists

namespace {
bool orderBefore(uint64_t order, const Component* c) { return order < c->order_; }
bool beforeOrder(const Component* c, uint64_t order) { return c->order_ < order; }
}  // namespace

// Keeps the list sorted by creation number, which the binary searches in remove and walk depend
// on. There is no check for duplicates: enableComponent adds a component only on its change to
// live.
void Runtime::CallList::add(Component* c) {
    ++edits_;
    if (v_.empty() || v_.back()->order_ < c->order_) {
        v_.push_back(c);  // the usual case: a component goes live in creation order
        return;
    }
    // A component enabled late goes back to its creation position: adding 5 to 3, 7, 9 gives 3, 5,
    // 7, 9.
    v_.insert(std::upper_bound(v_.begin(), v_.end(), c->order_, orderBefore), c);
}

// Does nothing when the component is not listed, so callers need not know whether a callback has
// already taken it off. The edit count changes only on a real removal.
void Runtime::CallList::remove(Component* c) {
    auto at = std::lower_bound(v_.begin(), v_.end(), c->order_, beforeOrder);
    if (at == v_.end() || *at != c) return;
    v_.erase(at);
    ++edits_;
}

// Calls `call` for each listed component up to creation number lastOrder, in creation order; a call that returns
// false takes its component off the list. After an edit made by a call the walk goes on with the first component
// created after the one just called.
template <class F>
void Runtime::CallList::walk(uint64_t lastOrder, F&& call) {
    for (size_t i = 0; i < v_.size();) {
        Component* c = v_[i];
        // Both are read before the call, because the call may shift the list so that position i no
        // longer holds this component.
        uint64_t order = c->order_, seen = edits_;
        if (order > lastOrder) return;
        bool keep = call(c);
        if (edits_ == seen) {
            if (keep) {
                ++i;
            } else {
                v_.erase(v_.begin() + long(i));
                ++edits_;
            }
            continue;
        }
        if (!keep) remove(c);
        // Finds the place again by creation number. With 2, 5, 8 listed, if the call on 5 removes
        // 5 and adds 3, the walk goes on at 8 and 3 waits for the next walk.
        i = size_t(std::upper_bound(v_.begin(), v_.end(), order, orderBefore) - v_.begin());
    }
}

Runtime& Runtime::get() {
    // Never destroyed: at exit nothing runs game code any more, and deleting objects then would race the other
    // statics they touch (the entity slot table, the pools). Front ends flush the preference store themselves.
    static Runtime* instance = new Runtime();
    return *instance;
}

Runtime::Runtime() : physics_(std::make_unique<Physics>()) {}

Runtime::~Runtime() {
    resetting_ = true;
    for (auto& r : routines_)
        if (r->h) r->h.destroy();
    routines_.clear();
    // Objects go before the physics world and the other members they may reach while they are deleted.
    updaters_.clear();
    fixedUpdaters_.clear();
    byType_.clear();
    byTypeBuilt_ = false;
    components_.clear();
    roots_.clear();
    pendingDestroy_.clear();
    objects_.clear();
}

// Registered scenes and the id counters are kept. As ids go on rising, a routine or tween handle
// from before the reset cannot match a record made after it.
void Runtime::reset() {
    // Makes stopAllRoutines return at once if an OnDestroy below reaches it; the coroutines are
    // already destroyed and the owners' counts were not lowered.
    resetting_ = true;
    for (auto& r : routines_)
        if (r->h) r->h.destroy();
    routines_.clear();
    invokes_.clear();
    tweens_.clear();
    particles_.clear();
    // Delete children before parents so nobody walks a freed parent.
    std::vector<Object*> all;
    for (auto& o : objects_) all.push_back(o.get());
    // Every OnDestroy runs before the first object is deleted, so a callback can still reach the
    // other objects. Only components that had Awake get it, and OnDisable is not called here.
    for (Object* o : all)
        for (auto& c : o->components_)
            if (c->awoken_) c->OnDestroy();
    updaters_.clear();
    fixedUpdaters_.clear();
    byType_.clear();
    byTypeBuilt_ = false;
    components_.clear();
    roots_.clear();
    pendingDestroy_.clear();
    objects_.clear();
    physics_ = std::make_unique<Physics>();
    input_ = Input{};
    pressed_.reset();
    sceneIndex_ = pendingScene_ = -1;
    sceneName_.clear();
    gameTime_ = realTime_ = dt_ = realDt_ = fixedAccum_ = 0;
    frame_ = eofPass_ = 0;
    timeScale = 1;
    soundsPlayed.clear();
    nullComponents_ = 0;
    pendingStarts_ = 0;
    resetting_ = false;
}

// ---------------------------------------------------------------- objects

Object* Runtime::newObject(const std::string& name, Object* parent, bool isTemplate) {
    objects_.push_back(std::make_unique<Object>(name));
    Object* o = objects_.back().get();
    o->id_ = nextObjectId();
    // A child of a template is a template too, even when made through createObject. Templates are
    // not listed as roots and are not activated here.
    o->template_ = isTemplate || (parent && parent->template_);
    o->inScene_ = !o->template_;
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else if (o->inScene_) {
        roots_.push_back(o);
    }
    // While a scene is being built, activation is left to switchScene, which does it for whole
    // trees once the builder has returned.
    if (!o->template_ && !building_) {
        o->activeInHierarchy_ = false;
        o->refreshActive(parent ? parent->activeInHierarchy_ : true);
    }
    return o;
}

Object* Runtime::createObject(const std::string& name, Object* parent) { return newObject(name, parent, false); }

Object* Runtime::createTemplate(const std::string& name, Object* parent) { return newObject(name, parent, true); }

// Copies the tree parent first, so a parent's components get lower creation numbers than its
// children's. It activates nothing and does not list the root; instantiate does both afterwards.
Object* Runtime::cloneTree(Object* src, Object* parent) {
    objects_.push_back(std::make_unique<Object>(src->name));
    Object* o = objects_.back().get();
    o->id_ = nextObjectId();
    o->inScene_ = true;
    o->activeSelf_ = src->activeSelf_;
    o->local_ = src->local_;
    o->euler_ = src->euler_;
    o->width = src->width;
    o->height = src->height;
    o->layer = src->layer;
    o->parent_ = parent;
    if (parent) parent->children_.push_back(o);
    for (auto& c : src->components_) {
        auto copy = c->clone();
        // The copy must go through its own Awake and Start, whatever state the original's
        // component was in.
        copy->awoken_ = copy->started_ = copy->live_ = false;
        copy->object_ = o;
        Component* raw = copy.get();
        o->components_.push_back(std::move(copy));
        componentAttached(raw);
    }
    for (Object* ch : src->children_) cloneTree(ch, o);
    return o;
}

Object* Runtime::instantiate(Object* original, const Vec3& position, float rotation) {
    assert(original);
    ++Object::transformEpoch;
    Object* o = cloneTree(original, nullptr);
    roots_.push_back(o);
    // Position and rotation are set before activation, so an Awake triggered by it already sees
    // them. Only the z angle is replaced; x and y come from the original.
    o->local_ = position;
    o->euler_.z = rotation;
    // During a scene build the new root is activated by switchScene with the rest.
    if (!building_) o->refreshActive(true);
    return o;
}

// Marks the whole subtree at once but queues only its top; deletion waits for endOfFrameCleanup.
// From the mark on, find skips these objects, enableComponent will not make their components live
// and startRoutine refuses them. A null or already marked object is ignored.
void Runtime::destroy(Object* o) {
    if (!o || o->destroyPending_) return;
    std::vector<Object*> stack{o};
    while (!stack.empty()) {
        Object* x = stack.back();
        stack.pop_back();
        x->destroyPending_ = true;
        for (Object* c : x->children_) stack.push_back(c);
    }
    pendingDestroy_.push_back(o);
}

// Deletes at once. Each component gets OnDisable (if it was live) and then OnDestroy while its
// object still exists; only after that are the runtime's lists cleared of it and the memory freed.
void Runtime::destroyNow(Object* o) {
    // Children first, then the object itself.
    while (!o->children_.empty()) destroyNow(o->children_.back());
    bool wasActive = o->activeInHierarchy_;
    o->activeInHierarchy_ = false;
    for (auto& c : o->components_) {
        if (wasActive) disableComponent(c.get());
        if (c->awoken_) c->OnDestroy();
    }
    for (auto& c : o->components_) {
        auto it = std::find(components_.begin(), components_.end(), c.get());
        if (it != components_.end()) {
            *it = nullptr;
            // The entry is nulled rather than erased, because loops over components_ go by index
            // and an erase would make them skip a component. endOfFrameCleanup removes the gaps
            // later.
            ++nullComponents_;
            forgetType(c.get());
            // Off the call lists even if a callback left it live: it is deleted below.
            updaters_.remove(c.get());
            fixedUpdaters_.remove(c.get());
        }
    }
    if (o->parent_) {
        auto& ch = o->parent_->children_;
        ch.erase(std::remove(ch.begin(), ch.end(), o), ch.end());
    } else {
        rootRemoved(o);
    }
    auto it = std::find_if(objects_.begin(), objects_.end(), [o](auto& p) { return p.get() == o; });
    // This frees the object and its components, so nothing may use the pointer afterwards.
    if (it != objects_.end()) objects_.erase(it);
}

Object* Runtime::find(const std::string& name) const {
    for (auto& o : objects_)
        if (o->inScene_ && !o->destroyPending_ && o->name == name) return o.get();
    return nullptr;
}

void Runtime::rootAdded(Object* o) { roots_.push_back(o); }
void Runtime::rootRemoved(Object* o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), o), roots_.end()); }

// ---------------------------------------------------------------- components

void Runtime::componentAttached(Component* c) {
    // Creation numbers only rise and are not reused. They order the call lists, and they let a
    // walk leave out components made after it began.
    c->order_ = ++componentOrder_;
    components_.push_back(c);
    if (byTypeBuilt_) byType_[c->typeName()].push_back(c);
}

void Runtime::forgetType(Component* c) {
    if (!byTypeBuilt_) return;
    auto it = byType_.find(std::string_view(c->typeName()));
    if (it == byType_.end()) return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    // Drops the emptied entry, so componentsByType lists only class names that have components. A
    // reference returned earlier for this type is dangling from here on.
    if (list.empty()) byType_.erase(it);
}

// Made on the first look-up after a reset, so that building and tearing down a scene that is never looked up in
// (a verifier's) pays nothing for it.
void Runtime::indexTypes() const {
    if (byTypeBuilt_) return;
    // Going through components_ in order gives lists in creation order; componentAttached then
    // keeps that by appending.
    for (Component* c : components_)
        if (c) byType_[c->typeName()].push_back(c);
    byTypeBuilt_ = true;
}

const std::unordered_map<std::string_view, std::vector<Component*>>& Runtime::componentsByType() const {
    indexTypes();
    return byType_;
}

// The returned list is the live index, not a copy. Creating or destroying a component of this type
// changes it, so copy it before doing either inside a loop over it.
const std::vector<Component*>& Runtime::componentsOfType(std::string_view type) const {
    static const std::vector<Component*> none;
    indexTypes();
    auto it = byType_.find(type);
    return it == byType_.end() ? none : it->second;
}

// Awake runs once, and even for a component that is itself disabled. The conditions are tested
// after it because Awake may change them, or may already have made the component live through a
// nested call.
void Runtime::enableComponent(Component* c) {
    if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
    }
    Object* o = c->gameObject();
    if (c->live_ || !c->enabled() || !o->activeInHierarchy() || o->destroyPending()) return;
    c->live_ = true;
    if (!c->noUpdate_) updaters_.add(c);
    if (!c->noFixedUpdate_) fixedUpdaters_.add(c);
    // Tells runStarts that a scan is needed. A component disabled before its Start is counted
    // again when it is next enabled.
    if (!c->started_) ++pendingStarts_;
    c->OnEnable();
}

void Runtime::disableComponent(Component* c) {
    if (!c->live_) return;
    c->live_ = false;
    if (!c->noUpdate_) updaters_.remove(c);
    if (!c->noFixedUpdate_) fixedUpdaters_.remove(c);
    c->OnDisable();
    // Comes after OnDisable, so routines still waiting at that point are ended with the rest.
    stopAllRoutines(c);
}

void Runtime::addParticle(Component* p) { particles_.push_back(Handle<Component>(p)); }

// ---------------------------------------------------------------- scenes

void Runtime::registerScene(int index, const std::string& name, SceneBuilder build) {
    for (auto& s : scenes_)
        if (s.index == index) {
            s.name = name;
            s.build = std::move(build);
            return;
        }
    scenes_.push_back({index, name, std::move(build)});
}

// Only records the request. The switch comes at the end of the frame, and the last request made
// before then wins.
void Runtime::loadScene(int index) { pendingScene_ = index; }

void Runtime::loadScene(const std::string& name) {
    for (auto& s : scenes_)
        if (s.name == name) {
            pendingScene_ = s.index;
            return;
        }
    logLine("Scene '" + name + "' couldn't be loaded: it is not registered.");
}

void Runtime::loadSceneNow(int index) {
    pendingScene_ = index;
    switchScene();
}

void Runtime::switchScene() {
    int index = pendingScene_;
    pendingScene_ = -1;
    const SceneDef* def = nullptr;
    for (auto& s : scenes_)
        if (s.index == index) def = &s;
    if (!def) {
        // An unknown index leaves the current scene in place.
        logLine("Scene " + std::to_string(index) + " couldn't be loaded: it is not registered.");
        return;
    }
    // The roots are copied first, because destroyNow removes each one from roots_.
    std::vector<Object*> old;
    for (Object* r : roots_)
        if (!r->dontDestroyOnLoad) old.push_back(r);
    for (Object* r : old) destroyNow(r);
    pressed_.reset();
    sceneIndex_ = def->index;
    sceneName_ = def->name;
    // Taken after the old roots are gone, so only kept objects lie before it and everything from
    // here on was added by the builder.
    size_t firstNew = roots_.size();
    building_ = true;
    def->build();
    building_ = false;
    // Copied because activation runs game code that may add roots and so reallocate roots_.
    std::vector<Object*> fresh(roots_.begin() + long(firstNew), roots_.end());
    for (Object* r : fresh) r->refreshActive(true);
}

// ---------------------------------------------------------------- frame

void Runtime::frame(double realDt) {
    ++frame_;
    realDt_ = realDt;
    dt_ = realDt * timeScale;
    realTime_ += realDt;
    gameTime_ += dt_;

    runStarts();

    if (timeScale > 0) {
        // With 1/60 s frames the first adds about 0.0167 and takes no step, the second reaches
        // 0.0333 and takes one, leaving 0.0133, and the third reaches 0.03 and takes another.
        fixedAccum_ += dt_;
        // A frame catches up at most kMaxStepsPerFrame physics steps; the rest of a huge time step is dropped, as
        // a hitch or an absurd time scale must not stall the loop.
        int steps = 0;
        while (fixedAccum_ >= kFixedStep - kEps && steps++ < kMaxStepsPerFrame) {
            fixedAccum_ -= kFixedStep;
            // While this is set, deltaTime() returns the fixed step instead of the frame's time.
            inFixed_ = true;
            fixedUpdaters_.walk(componentOrder_, [](Component* c) {
                if (c->live_ && c->started_ && !c->noFixedUpdate_) c->FixedUpdate();
                return c->live_ && !c->noFixedUpdate_;
            });
            physics_->step(kFixedStep);
            inFixed_ = false;
        }
        // Reached with time left over only at the step cap: a 3 s frame runs 50 steps, which is 1
        // s, and the other 2 s are dropped here.
        if (fixedAccum_ >= kFixedStep) fixedAccum_ = 0;
    }

    if (input_.pointerDown) {
        BoxShape* s = physics_->overlapPoint(input_.pointer);
        // A press that hits nothing clears the remembered shape, so the release that follows is
        // delivered to nobody.
        pressed_ = s;
        if (s) {
            Object* o = s->gameObject();
            // The size is read again on each turn, since a handler may add components to the
            // object.
            for (size_t i = 0; i < o->components_.size(); ++i)
                if (o->components_[i]->live_) o->components_[i]->OnPointerDown();
        }
    }
    if (input_.pointerUp) {
        if (BoxShape* s = pressed_.get()) {
            Object* o = s->gameObject();
            for (size_t i = 0; i < o->components_.size(); ++i)
                if (o->components_[i]->live_) o->components_[i]->OnPointerUp();
        }
        pressed_.reset();
    }

    runUpdates();
    runTweens();
    runRoutines(false);
    runInvokes();
    // Raised before the pass, so a wait registered earlier in the frame is due in it.
    ++eofPass_;
    inEof_ = true;
    runRoutines(true);
    inEof_ = false;

    // Deletion comes before the scene switch, so the switch does not meet objects that are already
    // queued.
    endOfFrameCleanup();
    if (pendingScene_ >= 0) switchScene();
    // These hold for one frame only. pointerHeld and the position are left to whoever fills the
    // input.
    input_.pointerDown = input_.pointerUp = input_.backDown = false;
}

void Runtime::runStarts() {
    if (pendingStarts_ == 0) return;  // most frames: nothing became active, no scan of every component
    // Cleared before the scan, so a component made live by a Start behind the scan's position is
    // counted and picked up next frame. One appended during the scan is still reached in this
    // pass.
    pendingStarts_ = 0;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->live_ && !c->started_) {
            c->started_ = true;
            c->Start();
        }
    }
}

// Components made during the pass wait for the next frame (their creation number is past the pass's last).
void Runtime::runUpdates() {
    updaters_.walk(componentOrder_, [](Component* c) {
        if (c->live_ && c->started_ && !c->noUpdate_) c->Update();
        // A component marked outside this pass (a direct call of the base) may still be listed, even unlive.
        return c->live_ && !c->noUpdate_;
    });
}

void Runtime::endOfFrameCleanup() {
    // An OnDestroy may destroy further objects. They land in the emptied queue and are handled in
    // the same cleanup.
    while (!pendingDestroy_.empty()) {
        std::vector<Object*> batch;
        batch.swap(pendingDestroy_);
        for (Object* o : batch) {
            // Skip objects already deleted as a child of an earlier entry.
            bool alive = std::any_of(objects_.begin(), objects_.end(), [o](auto& p) { return p.get() == o; });
            if (alive) destroyNow(o);
        }
    }
    // Compacting costs a pass over all components, so up to 64 gaps are tolerated between
    // compactions.
    if (nullComponents_ > 64) {
        components_.erase(std::remove(components_.begin(), components_.end(), nullptr), components_.end());
        nullComponents_ = 0;
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& r) { return r->dead; }),
                    routines_.end());
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& r) { return r->dead; }), invokes_.end());
    size_t live = 0;
    // Moves the handles that still resolve to the front, in order, and cuts off the rest.
    for (auto& p : particles_)
        if (p) particles_[live++] = p;
    particles_.resize(live);
}

void Runtime::applicationFocus(bool focused) {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->live_) c->OnApplicationFocus(focused);
    }
}

void Runtime::applicationPause(bool paused) {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (c && c->live_) c->OnApplicationPause(paused);
    }
}

// ---------------------------------------------------------------- routines

void WaitSeconds::await_suspend(RoutineCoro h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::GameSeconds;
    p.wakeAt = rt().time() + seconds;
}
void WaitRealSeconds::await_suspend(RoutineCoro h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::RealSeconds;
    p.wakeAt = rt().realtime() + seconds;
}
// Suspended in frame 10, it becomes due in frame 11.
void NextFrame::await_suspend(RoutineCoro h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::Frame;
    p.frameAt = rt().frameCount() + 1;
}
void EndOfFrame::await_suspend(RoutineCoro h) const noexcept {
    auto& p = h.promise();
    p.kind = WaitKind::EndOfFrame;
    // Suspended while the pass count is 5, it stores 5 and is due in pass 6. Suspended inside pass
    // 6, it stores 7 and waits for the next frame's pass.
    p.frameAt = rt().endOfFramePass() + (rt().inEndOfFrame() ? 1 : 0);
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

bool RoutineHandle::running() const { return id_ && rt().routineRunning(id_); }

// Runs the body up to its first suspension before returning, so the routine may already be
// finished when the caller gets the handle. With no owner, or one that is inactive or being
// destroyed, the coroutine is destroyed unrun and the handle is empty.
RoutineHandle Runtime::startRoutine(Component* owner, Routine r) {
    RoutineCoro h = r.release();
    if (!h) return {};
    if (!owner || !owner->isActiveAndEnabled() || owner->gameObject()->destroyPending()) {
        h.destroy();
        return {};
    }
    auto rec = std::make_unique<RoutineRec>();
    rec->h = h;
    rec->owner = owner;
    rec->id = ++nextId_;
    RoutineRec& ref = *rec;
    ++owner->routines_;
    routines_.push_back(std::move(rec));
    // Set before the first resume, so a routine started in Update is not resumed again by this
    // frame's regular pass, even on a zero-second wait.
    ref.resumedFrame = frame_;
    resume(ref);
    return RoutineHandle(ref.id);
}

void Runtime::resume(RoutineRec& r) {
    r.running = true;
    r.h.resume();
    r.running = false;
    // A routine stopped from within its own body ends here, since a coroutine may be destroyed
    // only while it is suspended.
    if (r.stopped || r.h.done()) endRoutine(r);
}

void Runtime::endRoutine(RoutineRec& r) {
    r.h.destroy();
    r.h = nullptr;
    r.dead = true;
    // The owner may already be gone. Otherwise its count has to match its routines, as
    // stopAllRoutines skips the scan when it is zero.
    if (Component* owner = r.owner.get()) --owner->routines_;
}

void Runtime::runRoutines(bool endOfFrame) {
    // Routines started during the pass lie past n and are left for a later one; they have already
    // run their first part.
    size_t n = routines_.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineRec& r = *routines_[i];
        // A routine that is running can be met here only if the pass was entered from its own
        // body, and a running coroutine must not be resumed.
        if (r.dead || r.running) continue;
        if (!r.owner) {
            endRoutine(r);
            continue;
        }
        auto& p = r.h.promise();
        bool due = false;
        if (endOfFrame) {
            due = p.kind == WaitKind::EndOfFrame && p.frameAt <= eofPass_;
        } else if (r.resumedFrame != frame_) {
            switch (p.kind) {
                case WaitKind::Frame:
                    due = frame_ >= p.frameAt;
                    break;
                case WaitKind::GameSeconds:
                    due = gameTime_ + kEps >= p.wakeAt;
                    break;
                case WaitKind::RealSeconds:
                    due = realTime_ + kEps >= p.wakeAt;
                    break;
                default:
                    break;
            }
        }
        if (!due) continue;
        // The end-of-frame pass does not set this: the regular pass of the same frame is already
        // over, and the next frame has another number.
        if (!endOfFrame) r.resumedFrame = frame_;
        resume(r);
    }
}

void Runtime::stopRoutine(RoutineHandle h) {
    if (!h) return;
    for (auto& r : routines_) {
        if (r->id != h.id() || r->dead) continue;
        if (r->running)
            r->stopped = true;
        else
            endRoutine(*r);
    }
}

// Every deactivated component comes here; the owner's count spares the scan of all routines for the many that
// have none.
void Runtime::stopAllRoutines(Component* owner) {
    // The count covers routines that have not ended, including one that is running and already
    // marked stopped.
    if (resetting_ || !owner || owner->routines_ == 0) return;
    for (auto& r : routines_) {
        if (r->dead || r->owner.get() != owner) continue;
        if (r->running)
            r->stopped = true;
        else
            endRoutine(*r);
    }
}

bool Runtime::routineRunning(uint64_t id) const {
    for (auto& r : routines_)
        if (r->id == id) return !r->dead && !r->stopped;
    return false;
}

size_t Runtime::routineCount(const Component* owner) const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r->dead && !r->stopped && r->owner.get() == owner) ++n;
    return n;
}

// ---------------------------------------------------------------- delayed calls

void Runtime::invoke(Component* owner, const std::string& name, float delay, std::function<void()> fn) {
    auto rec = std::make_unique<InvokeRec>();
    rec->owner = owner;
    rec->name = name;
    rec->due = gameTime_ + std::max(0.f, delay);
    rec->fn = std::move(fn);
    invokes_.push_back(std::move(rec));
}

void Runtime::invokeRepeating(Component* owner, const std::string& name, float first, float period,
                              std::function<void()> fn) {
    invoke(owner, name, first, std::move(fn));
    // Relies on invoke having just appended its record. The lower bound keeps the period positive,
    // as zero would turn the call into a one-shot.
    invokes_.back()->period = std::max(period, 0.001f);
}

// An empty name cancels all of the owner's calls. Records are only marked, so a repeating call may
// cancel itself from inside its own function.
void Runtime::cancelInvoke(Component* owner, const std::string& name) {
    for (auto& r : invokes_)
        if (r->owner.get() == owner && (name.empty() || r->name == name)) r->dead = true;
}

bool Runtime::isInvoking(const Component* owner, const std::string& name) const {
    for (auto& r : invokes_)
        if (!r->dead && r->owner.get() == owner && r->name == name) return true;
    return false;
}

void Runtime::runInvokes() {
    // Calls added by the functions run below wait for the next frame, even with no delay.
    size_t n = invokes_.size();
    for (size_t i = 0; i < n; ++i) {
        InvokeRec& r = *invokes_[i];
        if (r.dead) continue;
        // The owner only has to exist; being inactive does not hold a call back.
        if (!r.owner) {
            r.dead = true;
            continue;
        }
        if (gameTime_ + kEps < r.due) continue;
        if (r.period > 0) {
            // Advances from the due time rather than from now, so lateness does not build up. At
            // most one call is made per frame: with a period of 0.1 due at 0.1, a frame ending at
            // 0.35 calls once and sets 0.2, and the following frames catch up.
            r.due += r.period;
            r.fn();  // the record stays alive: records are only removed at the end of the frame
        } else {
            // Marked before the call, so isInvoking no longer reports this record while its
            // function runs.
            r.dead = true;
            r.fn();
        }
    }
}

// ---------------------------------------------------------------- tweens

bool TweenHandle::active() const { return id_ && rt().tweenActive(id_); }

bool Runtime::tweenActive(uint64_t id) const {
    for (auto& t : tweens_)
        if (!t.dead && t.id == id) return true;
    return false;
}

// The target must not be null. The start point is its position now. Other tweens of the same
// target keep running and would also set its position, so end them with killTweens first if this
// one is to replace them.
TweenHandle Runtime::tweenMove(Object* target, const Vec3& to, float duration, Ease ease, std::function<void()> done) {
    size_t slot = tweens_.size();
    for (size_t i = 0; i < tweens_.size(); ++i)
        if (tweens_[i].dead) {
            slot = i;
            break;
        }
    if (slot == tweens_.size()) tweens_.emplace_back();
    TweenRec& t = tweens_[slot];
    t.id = ++nextId_;
    t.target = target;
    t.from = target->position();
    t.to = to;
    // With zero duration the move still happens in runTweens, at its next pass, and not inside
    // this call.
    t.duration = std::max(0.f, duration);
    t.elapsed = 0;
    t.ease = ease;
    t.done = std::move(done);
    t.dead = false;
    return TweenHandle(t.id);
}

TweenHandle Runtime::tweenMoveSpeed(Object* target, const Vec3& to, float speed, Ease ease,
                                    std::function<void()> done) {
    float d = distance(target->position(), to);
    // A distance of 6 at speed 3 takes 2 s. A speed of zero or less gives zero duration, an
    // arrival on the next tween pass.
    return tweenMove(target, to, speed > 0 ? d / speed : 0.f, ease, std::move(done));
}

// Ends the tween where it stands, without its completion. An empty handle has id 0, which no tween
// gets, so it matches nothing.
void Runtime::killTween(TweenHandle h) {
    for (auto& t : tweens_)
        if (!t.dead && t.id == h.id()) {
            t.dead = true;
            t.done = nullptr;
        }
}

void Runtime::killTweens(Object* target) {
    for (auto& t : tweens_)
        if (!t.dead && t.target.get() == target) {
            t.dead = true;
            t.done = nullptr;
        }
}

bool Runtime::tweening(const Object* target) const {
    for (auto& t : tweens_)
        if (!t.dead && t.target.get() == target) return true;
    return false;
}

size_t Runtime::tweenCount() const {
    size_t n = 0;
    for (auto& t : tweens_) n += t.dead ? 0 : 1;
    return n;
}

void Runtime::runTweens() {
    float dt = float(dt_);
    // The count is fixed up front, so tweens appended by a completion first move in the next
    // frame.
    for (size_t i = 0, n = tweens_.size(); i < n; ++i) {
        TweenRec& t = tweens_[i];
        if (t.dead) continue;
        Object* o = t.target.get();
        if (!o || o->destroyPending() || !o->activeInHierarchy()) {
            t.dead = true;
            t.done = nullptr;
            continue;
        }
        t.elapsed += dt;
        float k = t.duration > 0 ? std::min(1.f, t.elapsed / t.duration) : 1.f;
        // OutQuad covers more ground early: halfway through the time, k = 0.5 gives 1 - 0.5 * 0.5
        // = 0.75 of the way.
        float e = t.ease == Ease::OutQuad ? 1 - (1 - k) * (1 - k) : k;
        // The last step sets the exact target, so no rounding error is left in the final position.
        o->setPosition(k >= 1 ? t.to : t.from + (t.to - t.from) * e);
        if (k >= 1) {
            t.dead = true;
            // Moved to a local first: the completion may start a tween that reuses this slot or
            // reallocates the list, which would otherwise replace the function while it runs.
            auto done = std::move(t.done);
            t.done = nullptr;
            if (done) done();  // may add tweens: `t` must not be touched after this
        }
    }
    for (size_t i = 0; i < particles_.size(); ++i) {
        auto* p = static_cast<ParticleEffect*>(particles_[i].get());
        if (!p || !p->playing || gameTime_ + kEps < p->startedAt + p->duration) continue;
        // Cleared before the callbacks, so the stop is reported once and a handler may set the
        // effect playing again.
        p->playing = false;
        Object* o = p->gameObject();
        for (size_t k = 0; k < o->components().size(); ++k)
            if (o->components()[k]->live_) o->components()[k]->OnParticleSystemStopped();
    }
}

// ---------------------------------------------------------------- conveniences

RoutineHandle StartCoroutine(Component* owner, Routine r) { return rt().startRoutine(owner, std::move(r)); }
void StopCoroutine(RoutineHandle h) { rt().stopRoutine(h); }
void StopAllCoroutines(Component* owner) { rt().stopAllRoutines(owner); }
void Invoke(Component* owner, const std::string& name, float delay, std::function<void()> fn) {
    rt().invoke(owner, name, delay, std::move(fn));
}
void Destroy(Object* o) { rt().destroy(o); }
Object* Instantiate(Object* original, const Vec3& position, float rotation) {
    return rt().instantiate(original, position, rotation);
}

}  // namespace tu
