// ObjectFalse and Despawn on a bare runtime: the delayed hide after each activation, and effects going back to
// their pool when their particles stop.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "shell/despawn.h"
#include "shell/object_false.h"
#include "shell/simple_pool.h"

namespace {

struct BoardSceneBehaviours : ::testing::Test {
    void SetUp() override {
        tu::rt().reset();
        SimplePool::ClearPool();
        tu::drainLog();
    }
    void TearDown() override { tu::rt().reset(); }
    /// Frames of 1/60 s until game time reaches t.
    static void until(double t) {
        while (tu::rt().time() + 1e-9 < t) tu::rt().frame(1.0 / 60);
    }
};

TEST_F(BoardSceneBehaviours, ObjectFalseHidesItsObjectLifeSecondsAfterEachActivation) {
    tu::Object* o = tu::rt().createObject("Toast");
    o->setActive(false);
    o->add<ObjectFalse>()->life = 1.5f;
    o->setActive(true);  // shown at time 0
    struct Step {
        double at;
        bool show;         // activate at `at` (before checking)
        bool expectShown;  // just after `at`
    };
    const Step steps[] = {{1.45, false, true},  {1.55, false, false}, {2.0, true, true}, {3.45, false, true},
                          {3.55, false, false}, {4.0, true, true},    {4.5, false, true}};
    for (const Step& s : steps) {
        until(s.at);
        if (s.show) o->setActive(true);
        EXPECT_EQ(o->activeSelf(), s.expectShown) << "at " << s.at;
    }
    // Hidden by hand and shown again: the earlier call still fires at its time (nothing cancels it).
    o->setActive(false);
    until(4.8);
    o->setActive(true);
    until(5.55);
    EXPECT_FALSE(o->activeSelf()) << "the call scheduled at 4.0 hid it at 5.5";
}

TEST_F(BoardSceneBehaviours, DespawnReturnsAStoppedEffectToItsPoolForReuse) {
    tu::Object* tmpl = tu::rt().createTemplate("Burst");
    tmpl->add<tu::ParticleEffect>()->duration = 0.5f;
    tmpl->add<Despawn>();
    tu::Object* first = SimplePool::Spawn(tmpl, {1, 2, 0});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->activeSelf());
    until(0.45);
    EXPECT_TRUE(first->activeSelf());
    until(0.55);
    EXPECT_FALSE(first->activeSelf()) << "inactive once its particles stopped";
    EXPECT_EQ(SimplePool::GetStackCount(tmpl), 1) << "and waiting in its pool";
    tu::Object* again = SimplePool::Spawn(tmpl, {3, 4, 0});
    EXPECT_EQ(again, first) << "the next spawn reuses it";
    EXPECT_TRUE(again->get<tu::ParticleEffect>()->playing);

    tu::Object* loose = tu::rt().instantiate(tmpl, {0, 0, 0});
    tu::Handle<tu::Object> h(loose);
    until(1.2);
    EXPECT_FALSE(h) << "an effect from no pool is destroyed";
    auto log = tu::drainLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Object 'Burst' wasn't spawned from a pool. Destroying it instead."),
              log.end());
}

}  // namespace
