// Runtime semantics: handles, callback order, routines, delayed calls, tweens, physics queries and overlaps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

using namespace tu;

namespace {

// Shared log that Probe and Scripted append to. The tests compare it whole, so a missing, extra or
// misplaced callback fails them.
std::vector<std::string> calls;

class Probe : public Component {
public:
    TU_COMPONENT(Probe)
    std::string tag = "p";
    // The tag is read when the callback runs, not when the component is added. Tests that give a
    // Probe another tag and check the log set it on a template or under an inactive parent, before
    // Awake can log the default "p".
    void Awake() override { calls.push_back(tag + ".Awake"); }
    void OnEnable() override { calls.push_back(tag + ".OnEnable"); }
    void Start() override { calls.push_back(tag + ".Start"); }
    void Update() override { calls.push_back(tag + ".Update"); }
    void OnDisable() override { calls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { calls.push_back(tag + ".OnDestroy"); }
};

// Carrier for routines, delayed calls and overlap counts. It overrides no Update, which the Update
// pass test relies on for its "plain" objects.
class Owner : public Component {
public:
    TU_COMPONENT(Owner)
    std::vector<std::string> seen;
    int overlaps = 0;
    void OnTriggerStay(BoxShape*) override { ++overlaps; }
};

struct RuntimeTest : ::testing::Test {
    // The runtime is reset before the log is cleared, so nothing logged while leftovers are torn
    // down can reach the new test.
    void SetUp() override {
        rt().reset();
        calls.clear();
        drainLog();
    }
    // Routines and delayed calls hold references to locals of the test body, which are gone by
    // now. Dropping them here keeps a later frame from resuming them.
    void TearDown() override { rt().reset(); }
    // At the default step 6 frames make 0.1 s and 60 make one second; the frame counts in the
    // tests are derived from that.
    static void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) rt().frame(dt);
    }
};

// The routine keeps a reference to `out` across its wait, so the vector must outlive the routine
// or the routine must not be resumed again.
Routine waitGame(std::vector<std::string>& out, double s) {
    out.push_back("begin");
    co_await WaitSeconds{s};
    out.push_back("game");
}
Routine waitReal(std::vector<std::string>& out, double s) {
    co_await WaitRealSeconds{s};
    out.push_back("real");
}
// Counts once when started and once for each frame after that, so n frames leave the counter n + 1
// higher. It has no end of its own: something must stop it.
Routine everyFrame(int& n) {
    for (;;) {
        ++n;
        co_await NextFrame{};
    }
}

}  // namespace

TEST_F(RuntimeTest, HandleReadsNoneFromTheFrameAfterDestruction) {
    Object* o = rt().createObject("a");
    auto* p = o->add<Probe>();
    Handle<Object> ho(o);
    // The component's handle must go none as well, although only its object is destroyed.
    Handle<Probe> hp(p);
    rt().destroy(o);
    EXPECT_TRUE(ho) << "destruction is deferred to the end of the frame";
    frames(1);
    EXPECT_FALSE(ho);
    EXPECT_FALSE(hp);
    Object* reused = rt().createObject("b");  // may reuse the slot; the old handle must stay none
    EXPECT_FALSE(ho);
    EXPECT_NE(ho.get(), reused);
}

TEST_F(RuntimeTest, CallbackOrderAcrossActivationAndDestruction) {
    Object* o = rt().createObject("a");
    // Switched off before the Probe is added, so Awake and OnEnable are held back until
    // setActive(true).
    o->setActive(false);
    auto* p = o->add<Probe>();
    EXPECT_TRUE(calls.empty()) << "nothing runs on an inactive object";
    o->setActive(true);
    frames(1);
    o->setActive(false);
    o->setActive(true);
    frames(1);
    rt().destroy(o);
    frames(1);
    (void)p;
    // Frame one gives Start and Update. Toggling gives OnDisable and OnEnable without a second
    // Awake or Start, and frame two gives one Update. Destruction is deferred, so the third frame
    // still calls Update before OnDisable and OnDestroy.
    std::vector<std::string> want = {"p.Awake",    "p.OnEnable", "p.Start",  "p.Update",    "p.OnDisable",
                                     "p.OnEnable", "p.Update",   "p.Update", "p.OnDisable", "p.OnDestroy"};
    EXPECT_EQ(calls, want);
}

TEST_F(RuntimeTest, ChildActiveOnlyThroughParents) {
    Object* parent = rt().createObject("parent");
    Object* child = rt().createObject("child", parent);
    parent->setActive(false);
    child->add<Probe>()->tag = "c";
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->setActive(true);
    EXPECT_TRUE(child->activeInHierarchy());
    // Detached while the parent is active, so switching the parent off afterwards must not reach
    // the child: no OnDisable appears in the log. Start is absent too, since no frame runs here.
    child->setParent(nullptr);
    parent->setActive(false);
    EXPECT_TRUE(child->activeInHierarchy()) << "a root is active by its own flag";
    EXPECT_EQ(calls, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

TEST_F(RuntimeTest, RoutineWaitsTable) {
    struct Case {
        const char* name;
        float scale;
        bool real;
        double wait;
        int framesToResume;  // -1: never within 120 frames
    };
    const Case cases[] = {
        {"game seconds at scale 1", 1, false, 0.1, 6},
        {"game seconds frozen at scale 0", 0, false, 0.1, -1},
        {"game seconds at half speed", 0.5f, false, 0.1, 12},
        {"real seconds ignore scale 0", 0, true, 0.5, 30},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole table, so each case needs its own reset. It also drops the
        // routine left waiting by the frozen case, whose `out` has already gone out of scope.
        rt().reset();
        Object* o = rt().createObject("o");
        auto* owner = o->add<Owner>();
        rt().timeScale = c.scale;
        std::vector<std::string> out;
        StartCoroutine(owner, c.real ? waitReal(out, c.wait) : waitGame(out, c.wait));
        int resumedAt = -1;
        // Frames count from 1. A wait of 0.1 s takes 6 frames of 1/60 s; at half speed each frame
        // adds only 1/120 s of game time, so it takes 12.
        for (int f = 1; f <= 120 && resumedAt < 0; ++f) {
            rt().frame(1.0 / 60);
            // waitGame writes "begin" as soon as it starts, so only a different last entry means
            // that the wait is over.
            if (!out.empty() && out.back() != "begin") resumedAt = f;
        }
        EXPECT_EQ(resumedAt, c.framesToResume) << c.name;
    }
}

TEST_F(RuntimeTest, RoutineStartsEagerlyAndStopsByHandleAllOrDeactivation) {
    Object* o = rt().createObject("o");
    auto* owner = o->add<Owner>();
    std::vector<std::string> out;
    RoutineHandle h = StartCoroutine(owner, waitGame(out, 0.1));
    EXPECT_EQ(out, std::vector<std::string>{"begin"}) << "runs at once up to its first wait";
    EXPECT_TRUE(h.running());
    StopCoroutine(h);
    EXPECT_FALSE(h.running());
    // Half a second, five times the routine's wait, so a stop that did not hold would show up as a
    // second entry.
    frames(30);
    EXPECT_EQ(out.size(), 1u);

    int a = 0, b = 0;
    StartCoroutine(owner, everyFrame(a));
    StartCoroutine(owner, everyFrame(b));
    frames(3);
    // One count at the start plus one for each of three frames.
    EXPECT_EQ(a, 4);
    StopAllCoroutines(owner);
    frames(3);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 4);

    int c = 0;
    StartCoroutine(owner, everyFrame(c));
    o->setActive(false);
    frames(3);
    EXPECT_EQ(c, 1) << "deactivation stops the routines";
    o->setActive(true);
    frames(3);
    EXPECT_EQ(c, 1) << "and they do not come back";
    o->setActive(false);
    // The count stays at 1 below, so neither making the Routine nor the refused start may run any
    // of its body.
    EXPECT_FALSE(StartCoroutine(owner, everyFrame(c))) << "never started on an inactive object";
    EXPECT_EQ(c, 1);
}

namespace {
struct SelfStopper : Component {
    TU_COMPONENT(SelfStopper)
    RoutineHandle mine;
    int cycles = 0;
    // StartCoroutine returns at the first wait, so `mine` already holds this routine's handle when
    // the wait ends. After stopping itself the body still runs on, so its frame must stay alive
    // until it returns.
    Routine Cycle() {
        ++cycles;
        co_await WaitSeconds{0.05};
        // Stop the routine held in `mine` (this one), start the next, and end: one cycle at a time.
        StopCoroutine(mine);
        mine = StartCoroutine(this, Cycle());
    }
};
}  // namespace

TEST_F(RuntimeTest, ARoutineMayStopItselfAndStartItsSuccessor) {
    auto* s = rt().createObject("s")->add<SelfStopper>();
    s->mine = StartCoroutine(s, s->Cycle());
    frames(60);
    // A 0.05 s wait is about 3 frames, giving some 20 cycles in 60 frames. If rounding makes each
    // wait take 4 frames there are still at least 15.
    EXPECT_GE(s->cycles, 15);
    EXPECT_EQ(rt().routineCount(s), 1u) << "never two cycles at once";
}

TEST_F(RuntimeTest, DelayedAndRepeatingCallsSurviveDeactivationAndEndWithTheComponent) {
    Object* o = rt().createObject("o");
    auto* owner = o->add<Owner>();
    int once = 0, rep = 0;
    rt().invoke(owner, "Once", 0.5f, [&] { ++once; });
    rt().invokeRepeating(owner, "Rep", 1.0f, 0.1f, [&] { ++rep; });
    // Both calls are already scheduled here and must keep their times while the object is
    // inactive.
    o->setActive(false);
    frames(29);
    EXPECT_EQ(once, 0);
    frames(1);
    EXPECT_EQ(once, 1);
    frames(30);  // t = 1.0
    EXPECT_EQ(rep, 1);
    frames(60);  // t = 2.0
    // The first call comes at 1.0 s and ten more follow at 0.1 s intervals up to 2.0 s.
    EXPECT_EQ(rep, 11);
    rt().destroy(o);
    frames(30);
    EXPECT_EQ(rep, 11);
}

TEST_F(RuntimeTest, TweenTimingCompletionAndDestroyedTarget) {
    Object* a = rt().createObject("a");
    Object* b = rt().createObject("b");
    int doneA = 0, doneB = 0;
    rt().tweenMove(a, {1, 0, 0}, 0.1f, Ease::Linear, [&] { ++doneA; });
    rt().tweenMove(b, {1, 0, 0}, 0.1f, Ease::Linear, [&] { ++doneB; });
    frames(3);
    EXPECT_NEAR(a->position().x, 0.5f, 1e-4);
    // Destroyed halfway through its tween, while a's tween must run on undisturbed.
    rt().destroy(b);
    frames(3);
    EXPECT_EQ(doneA, 1);
    EXPECT_FLOAT_EQ(a->position().x, 1.f);
    EXPECT_EQ(doneB, 0) << "a destroyed target's tween ends without its completion";
    EXPECT_EQ(rt().tweenCount(), 0u);

    Object* pooled = rt().createObject("pooled");  // back to a pool and out again within one frame
    int donePooled = 0;
    rt().tweenMove(pooled, {5, 0, 0}, 0.1f, Ease::Linear, [&] { ++donePooled; });
    pooled->setActive(false);
    pooled->setActive(true);
    // Ten frames outlast the 0.1 s tween, so a tween that survived the toggle would pull the
    // object away from -1 towards 5.
    pooled->setPosition({-1, 0, 0});
    frames(10);
    EXPECT_EQ(donePooled, 0) << "deactivation ends the tween at once";
    EXPECT_FLOAT_EQ(pooled->position().x, -1.f);

    Object* c = rt().createObject("c");
    rt().tweenMove(c, {0, 2, 0}, 0.1f, Ease::OutQuad);
    frames(3);
    // Out-quad at half time is 1 - 0.5 * 0.5 = 0.75, and the move is 2 units long.
    EXPECT_NEAR(c->position().y, 2 * 0.75f, 1e-3) << "out-quad: 3/4 of the way at half time";
}

TEST_F(RuntimeTest, RaycastOwnShapeNeverNeighbourYesOriginInsideYes) {
    auto box = [](const char* n, float x, float y) {
        Object* o = rt().createObject(n);
        o->setPosition({x, y, 0});
        auto* s = o->add<BoxShape>();
        // The size is the full width, so a box reaches 0.42 from its centre: self ends at x = 0.42
        // and right begins at 0.58.
        s->size = {0.84f, 0.84f};
        return s;
    };
    BoxShape* self = box("self", 0, 0);
    BoxShape* right = box("right", 1, 0);
    Physics& ph = rt().physics();
    // The ray starts in the gap between the boxes and ends at x = 1.0, entering right at 0.58. Its
    // height of 0.35 is still within the 0.42 half height.
    RayHit h = ph.raycast({0.5f, 0.35f}, {1, 0}, 0.5f);
    EXPECT_EQ(h.shape, right) << "a probe from the edge reaches the neighbour one cell away";
    EXPECT_EQ(ph.raycast({-0.5f, 0}, {-1, 0}, 0.5f).shape, nullptr) << "and never reports the probing shape";
    EXPECT_EQ(ph.raycast({0.8f, 0}, {1, 0}, 0.5f).shape, right) << "origin inside a shape reports it";
    // No frame runs between the move and the query, so the query itself has to pick up the new
    // position.
    right->gameObject()->setPosition({3, 0, 0});
    EXPECT_EQ(ph.raycast({0.5f, 0}, {1, 0}, 0.5f).shape, nullptr) << "queries see moved transforms";
    EXPECT_EQ(ph.overlapPoint({0.1f, 0.1f}), self);
}

TEST_F(RuntimeTest, TriggerOverlapReportedEveryStepOnBothSides) {
    Object* a = rt().createObject("a");
    auto* oa = a->add<Owner>();
    a->add<BoxShape>()->size = {0.84f, 0.84f};
    Object* b = rt().createObject("b");
    // Centres 0.5 apart with widths of 0.84 overlap by 0.34.
    b->setPosition({0.5f, 0, 0});
    auto* ob = b->add<Owner>();
    b->add<BoxShape>()->size = {0.84f, 0.84f};
    frames(6);  // 0.1 s: five physics steps
    EXPECT_GE(oa->overlaps, 4);
    EXPECT_EQ(oa->overlaps, ob->overlaps);
    frames(120);  // long enough for resting bodies to fall asleep: the overlap is still reported every step
    int rested = oa->overlaps;
    frames(6);
    EXPECT_GE(oa->overlaps - rested, 4);
    b->setPosition({1, 0, 0});  // neighbours on a 1.0 grid with 0.84 shapes never touch
    // Lets the move take effect before the baseline is read, so that a last report of the old
    // overlap is not counted against the separated pair.
    frames(2);
    int before = oa->overlaps;
    frames(6);
    EXPECT_EQ(oa->overlaps, before);
    // Gives the separated bodies time to fall asleep, so the next move starts from rest.
    frames(120);
    b->setPosition({0.3f, 0, 0});  // moving a sleeping body into another is seen at once
    frames(2);
    EXPECT_GT(oa->overlaps, before);
}

TEST_F(RuntimeTest, InstantiateCopiesDeeplyWithComponentsAndChildren) {
    Object* t = rt().createTemplate("Block");
    t->add<Probe>()->tag = "t";
    Object* coin = rt().createTemplate("coin", t);
    coin->setLocalPosition({0.2f, 0.2f, 0});
    coin->add<SpriteRenderer>()->sprite = 7;
    EXPECT_TRUE(calls.empty()) << "templates get no callbacks";
    Object* copy = Instantiate(t, {2, 3, 0});
    EXPECT_EQ(copy->childCount(), 1u);
    EXPECT_EQ(copy->child(0)->get<SpriteRenderer>()->sprite, 7);
    // The child keeps its local offset under the copy: 2 + 0.2 = 2.2.
    EXPECT_NEAR(copy->child(0)->position().x, 2.2f, 1e-5);
    EXPECT_NE(copy->id(), t->id());
    // The tag "t" in Awake shows that fields are copied before the callbacks run. Start is missing
    // because no frame has passed.
    EXPECT_EQ(calls, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
}

namespace {
// Logs its Update; `onUpdate` runs once, inside the next Update.
struct Scripted : Component {
    TU_COMPONENT(Scripted)
    std::string tag;
    std::function<void()> onUpdate;
    void Update() override {
        calls.push_back(tag);
        // The function is moved out to a local first, so it stays alive while it runs. The member
        // is emptied before the call, not after, so a function that sets a new onUpdate does not
        // have it wiped.
        if (auto f = std::move(onUpdate)) {
            onUpdate = nullptr;
            f();
        }
    }
};
Scripted* scripted(const std::string& tag) {
    auto* s = rt().createObject(tag)->add<Scripted>();
    s->tag = tag;
    return s;
}
}  // namespace

// The Update pass goes in creation order and sees changes made during it as a walk over every component would:
// one switched on ahead of the pass is called, one switched on behind it or made during it waits for the next
// frame, one switched off is not called. Components of a class without an Update stay out of the way.
TEST_F(RuntimeTest, UpdatePassSeesActivationsMadeDuringItInCreationOrder) {
    rt().createObject("plain")->add<Owner>();
    Scripted* a = scripted("a");
    Scripted* b = scripted("b");
    Scripted* c = scripted("c");
    Scripted* d = scripted("d");
    rt().createObject("plain2")->add<Owner>();
    frames(1);
    c->gameObject()->setActive(false);
    frames(1);
    // Runs first in the pass: b, still ahead, is switched off and skipped; c, also ahead, is
    // switched on and called; e is created during the pass and has to wait.
    a->onUpdate = [&] {
        b->gameObject()->setActive(false);
        c->gameObject()->setActive(true);
        scripted("e");
    };
    // b comes before d in creation order, so the pass has gone by it and it waits for the next
    // frame. There it is called in its old place, between a and c.
    d->onUpdate = [&] { b->gameObject()->setActive(true); };
    calls.clear();
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "d"}));
    calls.clear();
    frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// Deactivation stops exactly the routines still running, however the earlier ones ended.
TEST_F(RuntimeTest, DeactivationStopsTheRoutinesLeftAfterOthersEnded) {
    Object* o = rt().createObject("o");
    auto* owner = o->add<Owner>();
    std::vector<std::string> out;
    int ticks = 0, later = 0;
    // Over within two frames, well inside the five run below.
    StartCoroutine(owner, waitGame(out, 0.02));  // ends by itself
    RoutineHandle stopped = StartCoroutine(owner, everyFrame(later));
    StartCoroutine(owner, everyFrame(ticks));
    StopCoroutine(stopped);
    frames(5);
    ASSERT_EQ(out.back(), "game");
    // Of the three routines started, one has finished and one was stopped by its handle.
    ASSERT_EQ(rt().routineCount(owner), 1u);
    o->setActive(false);
    int at = ticks;
    frames(3);
    EXPECT_EQ(ticks, at) << "the routine left running stops with its object";
    o->setActive(true);
    StartCoroutine(owner, everyFrame(ticks));
    o->setActive(false);
    // Read again because starting the new routine has already added one to ticks.
    at = ticks;
    frames(3);
    EXPECT_EQ(ticks, at) << "and so does one started after that";
    EXPECT_EQ(later, 1);
}

TEST_F(RuntimeTest, ComponentsOfATypeInCreationOrderWithoutTemplatesOrDestroyedOnes) {
    Object* t = rt().createTemplate("tpl");
    t->add<Probe>()->tag = "t";
    // Created before the copy, with `last` after it, so the expected order places the instantiated
    // component between two made directly.
    auto* first = rt().createObject("a")->add<Probe>();
    Object* copy = Instantiate(t, {0, 0, 0});
    auto* last = rt().createObject("b")->add<Probe>();
    rt().createObject("o")->add<Owner>();
    EXPECT_EQ(rt().componentsOfType("Probe"), (std::vector<Component*>{first, copy->get<Probe>(), last}));
    Destroy(copy);
    // Destruction takes effect at the end of a frame, so the list is checked only after one has
    // run.
    frames(1);
    EXPECT_EQ(rt().componentsOfType("Probe"), (std::vector<Component*>{first, last}));
    EXPECT_TRUE(rt().componentsOfType("Nothing").empty());
    // Probe and Owner; asking for "Nothing" must not have added an entry.
    EXPECT_EQ(rt().componentsByType().size(), 2u);
}
