// The runtime: one process-wide instance that owns the scene, its objects, time, routines, delayed calls, tweens,
// physics and input, and runs them one frame at a time.
//
// One frame, in order (the game's rules were written for this order and keep their timing by it):
//   1. components that became active since the last frame get Start;
//   2. physics steps, as many as the accrued game time allows (fixed 0.02 s; none while the time scale is 0);
//   3. pointer: a press goes to the topmost shape under the point, a release to the shape that got the press;
//   4. Update, in creation order;
//   5. tweens advance by the frame's game time (completions run); particle effects that ended report it;
//   6. routines resume (frame waits, due game-second and real-second waits), then due delayed/repeating calls;
//   7. end-of-frame waits resume;
//   8. deferred destruction, then a requested scene load.
// The front end then draws. Game time is the sum of frame times scaled by the time scale; real time is unscaled.
// Tweens, delayed calls and routines belong to an owner and end with it; a tween also ends, without its
// completion, when its target is destroyed or deactivated (so a pooled or merged block never moves again).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"
#include "platform/physics.h"
#include "platform/routine.h"

namespace tu {

enum class Ease { Linear, OutQuad };  // the "default easing" of the game is OutQuad: fast start, soft arrival

class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(uint64_t id) : id_(id) {}
    uint64_t id() const { return id_; }
    bool active() const;

private:
    uint64_t id_ = 0;
};

struct Input {
    bool pointerDown = false;  // went down this frame
    bool pointerHeld = false;
    bool pointerUp = false;  // went up this frame
    Vec2 pointer;            // world position
    bool backDown = false;   // the back key (Escape / Android back) went down this frame
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void play(int sourceId, const std::string& clip, float volume, bool loop) = 0;
    virtual void stop(int sourceId) = 0;
};

class Runtime {
public:
    static Runtime& get();
    Runtime();
    ~Runtime();
    /// Destroys every object, template, routine, call and tween; time back to zero. For tests and restarts.
    void reset();
    /// Runs the Start of every live component that has not started, as the next frame would first (a scene built
    /// and set to a state of its own before its first frame).
    void startNow() { runStarts(); }

    // --- time (seconds) ---
    double time() const { return gameTime_; }
    double realtime() const { return realTime_; }
    float deltaTime() const { return inFixed_ ? kFixedStep : float(dt_); }
    float unscaledDeltaTime() const { return float(realDt_); }
    float timeScale = 1;
    static constexpr float kFixedStep = 0.02f;
    static constexpr int kMaxStepsPerFrame = 50;  // one second of physics
    uint64_t frameCount() const { return frame_; }
    int targetFrameRate = 60;

    // --- objects and scenes ---
    Object* createObject(const std::string& name, Object* parent = nullptr);
    Object* createTemplate(const std::string& name, Object* parent = nullptr);
    Object* instantiate(Object* original, const Vec3& position, float rotation = 0);
    void destroy(Object* o);
    Object* find(const std::string& name) const;  // first active-or-not scene object with this name
    const std::vector<Object*>& roots() const { return roots_; }
    template <class T>
    std::vector<T*> findAll() const {
        std::vector<T*> out;
        for (Component* c : components_)
            if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        return out;
    }
    const std::vector<Component*>& components() const { return componentsView(); }
    /// The scene's components whose typeName() is `type`, in creation order (destroyed ones already gone).
    const std::vector<Component*>& componentsOfType(std::string_view type) const;
    /// Every class name that has scene components (in no set order), with the same lists.
    const std::unordered_map<std::string_view, std::vector<Component*>>& componentsByType() const;

    using SceneBuilder = std::function<void()>;
    void registerScene(int index, const std::string& name, SceneBuilder build);
    void loadScene(int index);                // at the end of this frame
    void loadScene(const std::string& name);  // at the end of this frame
    void loadSceneNow(int index);             // at once (start-up and the runner's `load`)
    const std::string& sceneName() const { return sceneName_; }
    int sceneIndex() const { return sceneIndex_; }
    bool building() const { return building_; }

    // --- the frame ---
    void frame(double realDt);
    Input& input() { return input_; }
    void applicationFocus(bool focused);
    void applicationPause(bool paused);

    // --- routines ---
    RoutineHandle startRoutine(Component* owner, Routine r);
    void stopRoutine(RoutineHandle h);
    void stopAllRoutines(Component* owner);
    bool routineRunning(uint64_t id) const;
    size_t routineCount(const Component* owner) const;

    // --- delayed and repeating calls (game time) ---
    void invoke(Component* owner, const std::string& name, float delay, std::function<void()> fn);
    void invokeRepeating(Component* owner, const std::string& name, float first, float period,
                         std::function<void()> fn);
    void cancelInvoke(Component* owner, const std::string& name);
    bool isInvoking(const Component* owner, const std::string& name) const;

    // --- tweens (game time) ---
    TweenHandle tweenMove(Object* target, const Vec3& to, float duration, Ease ease,
                          std::function<void()> done = nullptr);
    TweenHandle tweenMoveSpeed(Object* target, const Vec3& to, float speed, Ease ease,
                               std::function<void()> done = nullptr);
    void killTween(TweenHandle h);
    void killTweens(Object* target);  // ends every tween of the target, without completions
    bool tweening(const Object* target) const;
    size_t tweenCount() const;
    bool tweenActive(uint64_t id) const;

    Physics& physics() { return *physics_; }
    AudioBackend* audio = nullptr;          // set by a front end that plays sound
    std::vector<std::string> soundsPlayed;  // one-shot plays, drained by the runner

    // Internal hooks used by objects and components.
    void componentAttached(Component* c);
    void enableComponent(Component* c);
    void disableComponent(Component* c);
    void addParticle(Component* p);
    uint64_t endOfFramePass() const { return eofPass_; }
    bool inEndOfFrame() const { return inEof_; }
    int nextObjectId() { return ++objectIds_; }
    void rootAdded(Object* o);
    void rootRemoved(Object* o);

private:
    struct RoutineRec;
    struct InvokeRec;
    struct TweenRec;
    // Components in creation order that one kind of call goes to. A walk sees edits made during it as a walk of
    // every component would: one that goes live before the walk reaches it is called, one that stops is not.
    class CallList {
    public:
        void add(Component* c);
        void remove(Component* c);
        void clear() { v_.clear(); }
        template <class F>
        void walk(uint64_t lastOrder, F&& call);

    private:
        std::vector<Component*> v_;
        uint64_t edits_ = 0;
    };
    const std::vector<Component*>& componentsView() const { return components_; }
    Object* newObject(const std::string& name, Object* parent, bool isTemplate);
    Object* cloneTree(Object* src, Object* parent);
    void activateTree(Object* o);
    void destroyNow(Object* o);
    void runStarts();
    void runUpdates();
    void runTweens();
    void runRoutines(bool endOfFrame);
    void runInvokes();
    void resume(RoutineRec& r);
    void endOfFrameCleanup();
    void switchScene();
    void endRoutine(RoutineRec& r);
    void forgetType(Component* c);
    void indexTypes() const;

    std::vector<std::unique_ptr<Object>> objects_;
    std::vector<Object*> roots_;
    std::vector<Component*> components_;
    // By class name (the classes' own literals), made at the first look-up and kept up to date from then on.
    mutable std::unordered_map<std::string_view, std::vector<Component*>> byType_;
    mutable bool byTypeBuilt_ = false;
    // Live components whose class has an Update / FixedUpdate as far as the runtime has seen (the base versions
    // take a component off its list on its first call, and it is not listed again).
    CallList updaters_, fixedUpdaters_;
    std::vector<Object*> pendingDestroy_;
    std::vector<std::unique_ptr<RoutineRec>> routines_;
    std::vector<std::unique_ptr<InvokeRec>> invokes_;
    std::vector<TweenRec> tweens_;
    std::vector<Handle<Component>> particles_;
    std::unique_ptr<Physics> physics_;
    Input input_;
    Handle<BoxShape> pressed_;

    struct SceneDef {
        int index;
        std::string name;
        SceneBuilder build;
    };
    std::vector<SceneDef> scenes_;
    int sceneIndex_ = -1, pendingScene_ = -1;
    std::string sceneName_;

    double gameTime_ = 0, realTime_ = 0, dt_ = 0, realDt_ = 0, fixedAccum_ = 0;
    uint64_t frame_ = 0, eofPass_ = 0, nextId_ = 0, componentOrder_ = 0;
    int objectIds_ = 0;
    bool building_ = false, inFixed_ = false, inEof_ = false, resetting_ = false;
    size_t nullComponents_ = 0;
    size_t pendingStarts_ = 0;  // components that became live without having had Start
};

inline Runtime& rt() { return Runtime::get(); }

// Component conveniences with the names the game code reads best with.
RoutineHandle StartCoroutine(Component* owner, Routine r);
void StopCoroutine(RoutineHandle h);
void StopAllCoroutines(Component* owner);
void Invoke(Component* owner, const std::string& name, float delay, std::function<void()> fn);
void Destroy(Object* o);
Object* Instantiate(Object* original, const Vec3& position, float rotation = 0);

}  // namespace tu
