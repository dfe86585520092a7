// Scene objects and their components: the building blocks every scene is made of.
//
// Model. An Object has a name, an own active flag (effective only when every parent is active too), a parent and
// ordered children, a local position and rotation (world values derive through the parents), a stable integer
// identity and its components. The Runtime owns every object; callers hold Handles. Destruction is requested
// with Runtime::destroy and happens at the end of the frame.
//
// Component callbacks, in the order the runtime makes them (the one place this is written down):
//   Awake            once, the first time the component's object is active (templates never get any callback);
//   OnEnable         each time the component becomes effectively active (object active and component enabled);
//   Start            once, at the start of the first frame in which the component is active;
//   FixedUpdate      every physics step (fixed 0.02 s of game time; none while the time scale is 0);
//   OnTriggerStay    every physics step, on both sides, while two trigger shapes overlap;
//   OnPointerDown/Up when the primary pointer goes down on the object's shape / up after going down on it;
//   Update           every frame, in creation order;
//   OnParticleSystemStopped   when a particle effect on the object stops;
//   OnApplicationPause/Focus  when the front end reports them (to every active component);
//   OnDisable        each time it stops being effectively active (also before destruction);
//   OnDestroy        once, when the object is finally destroyed.
// Deactivating an object stops the timed routines of its components; delayed calls go on until the component
// itself is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/math.h"

namespace tu {

class Object;
class Component;
class BoxShape;
class Text;
class Image;
class Button;
class Toggle;
class Animator;
class SpriteRenderer;

// Read-and-drive access to a component's named fields and operations, for the headless runner, tests and tools.
// Each component lists what it refers to under the system's own field names.
class Inspector {
public:
    virtual ~Inspector() = default;
    virtual void object(const char*, Object*) {}
    virtual void text(const char*, Text*) {}
    virtual void image(const char*, Image*) {}
    virtual void button(const char*, Button*) {}
    virtual void toggle(const char*, Toggle*) {}
    virtual void animator(const char*, Animator*) {}
    virtual void sprite(const char*, SpriteRenderer*) {}
    virtual void field(const char*, int32_t&) {}
    virtual void field(const char*, float&) {}
    virtual void field(const char*, bool&) {}
    virtual void op(const char*, const std::function<void()>&) {}
    virtual void opInt(const char*, const std::function<void(int)>&) {}
};

class Component : public Entity {
public:
    Component() = default;
    Component(const Component& o) : Entity(o), enabled_(o.enabled_) {}
    ~Component() override = default;

    virtual const char* typeName() const = 0;
    virtual std::unique_ptr<Component> clone() const = 0;
    virtual void inspect(Inspector&) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base versions mark the class as having none, so the runtime stops calling them for this component.
    virtual void Update() { noUpdate_ = true; }
    virtual void FixedUpdate() { noFixedUpdate_ = true; }
    virtual void OnTriggerStay(BoxShape* /*other*/) {}
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnParticleSystemStopped() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    Object* gameObject() const { return object_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    // Lifecycle bookkeeping, driven by the runtime only.
    bool awoken_ = false, started_ = false, live_ = false;  // live_: OnEnable ran, OnDisable not yet
    bool noUpdate_ = false, noFixedUpdate_ = false;         // the class has no Update / FixedUpdate of its own
    uint64_t order_ = 0;                                    // creation order for Update
    uint32_t routines_ = 0;                                 // its routines the runtime holds that have not ended

private:
    friend class Object;
    friend class Runtime;
    Object* object_ = nullptr;
    bool enabled_ = true;
};

// Declares typeName() and clone() for a component class.
#define TU_COMPONENT(Name)                                  \
    const char* typeName() const override { return #Name; } \
    std::unique_ptr<::tu::Component> clone() const override { return std::make_unique<Name>(*this); }

class Object : public Entity {
public:
    explicit Object(std::string name);
    Object(const Object&) = delete;
    ~Object() override;

    std::string name;
    int id() const { return id_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Object* parent() const { return parent_; }
    void setParent(Object* p, bool worldPositionStays = true);
    size_t childCount() const { return children_.size(); }
    Object* child(size_t i) const { return i < children_.size() ? children_[i] : nullptr; }

    Vec3 position() const;            // world
    void setPosition(const Vec3& p);  // world
    Vec3 localPosition() const { return local_; }
    void setLocalPosition(const Vec3& p) {
        local_ = p;
        ++transformEpoch;
    }
    float rotation() const;           // world rotation about z, degrees
    void setRotation(float degrees);  // world
    Vec3 localEuler() const { return euler_; }
    void setLocalEuler(const Vec3& e) {
        euler_ = e;
        ++transformEpoch;
    }
    /// Goes up on every transform change anywhere; physics pushes transforms only when it moved.
    static inline uint64_t transformEpoch = 0;

    // UI and drawing data read by the front ends (world units); not behaviour.
    float width = 0, height = 0;
    int layer = 0;  // drawing order among siblings' subtrees: higher on top

    template <class T, class... A>
    T* add(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        attach(std::move(c));
        return raw;
    }
    template <class T>
    T* get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    bool isTemplate() const { return template_; }
    bool destroyPending() const { return destroyPending_; }
    bool dontDestroyOnLoad = false;

private:
    friend class Runtime;
    void attach(std::unique_ptr<Component> c);
    void refreshActive(bool parentActive);

    int id_ = 0;
    bool activeSelf_ = true, activeInHierarchy_ = false;
    bool template_ = false, destroyPending_ = false, inScene_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    Vec3 local_{};
    Vec3 euler_{};
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace tu
