// What a press reaches: controls, backdrops that swallow it, the world, the advertisement card; and the names
// and rectangles of the shown controls.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "desktop_test_support.h"
#include "frontends/draw/scene_drawer.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::draw {
namespace {

// Builds small scenes from runtime objects, draws them, then sends pixel presses through a
// PointerRouter and checks who received them: a button's counter, a toggle, the advertisement
// card's callbacks or the Input of the next frame. Both the pixel conversion and the picking go
// through the drawer, so a scene is completed and drawn before the first press. A press on the
// world stays with the router until apply hands it over, one step per frame. The last test checks
// the names and pixel rectangles of the shown controls instead. The runtime is shared, so the
// fixture resets it around each test.
constexpr int kW = 360, kH = 640;  // 50 pixels per world unit, origin (180, 320)

// A controller naming its controls the way the game's controllers do.
class TestPanel : public Component {
public:
    TU_COMPONENT(TestPanel)
    Handle<Button> okButton, hiddenButton;
    Handle<Toggle> soundToggle;
    // The strings given here become the second half of the reported names, such as
    // TestPanel.okButton. hiddenButton is listed as well, so its absence from the result can only
    // come from being inactive, not from lacking a name.
    void inspect(Inspector& in) override {
        in.button("okButton", okButton.get());
        in.button("hiddenButton", hiddenButton.get());
        in.toggle("soundToggle", soundToggle.get());
    }
};

class PickingTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override {
        // Objects are created in the shared runtime, not in the fixture, so leftovers from an
        // earlier test could otherwise be hit or listed.
        rt().reset();
        ASSERT_TRUE(target_.ok());
    }
    void TearDown() override { rt().reset(); }

    // The position is the centre of the box in world units, and a higher layer lies on top. The
    // backdrop case relies on the Image added here.
    Object* box(const char* name, float x, float y, float w, float h, int layer = 0) {
        Object* o = rt().createObject(name);
        o->setPosition({x, y, 0});
        o->width = w;
        o->height = h;
        o->layer = layer;
        o->add<Image>();
        return o;
    }
    // The callback holds a reference to the caller's counter, so the counter must outlive the last
    // click on the button.
    Button* button(const char* name, float x, float y, float w, float h, int layer, int& clicks) {
        Object* o = box(name, x, y, w, h, layer);
        auto* b = o->add<Button>();
        b->onClick = [&clicks] { ++clicks; };
        return b;
    }
    // With the scale above, world x -1.5 is pixel 180 - 75 = 105. World y 3 is pixel 320 - 150 =
    // 170, since pixel rows count downwards.
    float px(float x) const { return drawer_.view().toPixelX(x); }
    float py(float y) const { return drawer_.view().toPixelY(y); }
    // A press and release at world (x, y), as a player's click; then the input the next frame would see.
    Input click(float x, float y) {
        router_.down(drawer_, px(x), py(y));
        router_.up(drawer_, px(x), py(y));
        Input in;
        // Press and release are both in before this single apply, so a click on the world returns
        // only the press; its release waits for another apply.
        router_.apply(in);
        return in;
    }

    desktop::testing::SoftwareTarget target_{kW, kH};
    SceneDrawer drawer_;
    PointerRouter router_;
};

TEST_F(PickingTest, PressesReachTheTopmostControlUnlessSomethingSwallowsThem) {
    int under = 0, over = 0, covered = 0, hidden = 0, dead = 0;
    button("under", 0, 3, 3, 2, 0, under);
    button("over", 1, 3, 2, 2, 1, over);  // overlaps the right part of "under", on top
    button("covered", -2, -2, 2, 2, 0, covered);
    box("backdrop", -2, -2, 2.4f, 2.4f, 1)->get<Image>()->raycastTarget = true;
    Button* h = button("hidden", 2, -2, 1, 1, 0, hidden);
    h->gameObject()->setActive(false);
    button("dead", 0, -5, 2, 1, 0, dead)->interactable = false;
    drawer_.draw(target_.canvas());

    struct Case {
        const char* what;
        float x, y;
        int* counter;  // the control that must count the click; null: none
        bool world;    // the press reaches the world
    } cases[] = {
        {"only the lower control", -1.2f, 3, &under, false},           {"both: the upper one", 0.5f, 3, &over, false},
        {"a backdrop over a control", -2, -2, nullptr, false},         {"an inactive control", 2, -2, nullptr, true},
        {"a control that is not interactable", 0, -5, nullptr, false}, {"nothing at all", 2.5f, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        int before[] = {under, over, covered, hidden, dead};
        Input in = click(c.x, c.y);
        int after[] = {under, over, covered, hidden, dead};
        int* counters[] = {&under, &over, &covered, &hidden, &dead};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(after[i] - before[i], counters[i] == c.counter ? 1 : 0) << c.what << ", control " << i;
        EXPECT_EQ(in.pointerDown, c.world) << c.what;
        if (c.world) {
            EXPECT_NEAR(in.pointer.x, c.x, 0.02f) << c.what;
            EXPECT_NEAR(in.pointer.y, c.y, 0.02f) << c.what;
        }
        Input rest;
        router_.apply(rest);  // the release, if the press went to the world
    }
}

TEST_F(PickingTest, AClickCountsOnlyWhenReleasedOverTheSameControl) {
    int a = 0, b = 0;
    button("a", -1.5f, 0, 2, 2, 0, a);
    button("b", 1.5f, 0, 2, 2, 0, b);
    Object* t = box("toggle", 0, -4, 2, 1);
    auto* toggle = t->add<Toggle>();
    drawer_.draw(target_.canvas());

    router_.down(drawer_, px(-1.5f), py(0));
    router_.up(drawer_, px(1.5f), py(0));  // dragged off onto the other control
    // Counters only grow, so a zero sum means that neither the pressed nor the released-over
    // button counted.
    EXPECT_EQ(a + b, 0);
    Input in;
    EXPECT_FALSE(router_.apply(in)) << "a press on a control never reaches the world";

    click(0, -4);
    EXPECT_TRUE(toggle->isOn());
    click(0, -4);
    EXPECT_FALSE(toggle->isOn());
}

TEST_F(PickingTest, AQuickClickOnTheWorldGivesTheGameAFrameWithThePointerDown) {
    drawer_.draw(target_.canvas());
    router_.down(drawer_, px(-1), py(2));
    router_.move(drawer_, px(0), py(1));
    router_.up(drawer_, px(1), py(0));

    // A press and a release that arrive between two frames are spread over two applies: first the
    // press at the last moved position (0, 1), then the release at (1, 0). The third apply has
    // nothing left and returns false. Merged into one frame, the press would never be seen as
    // held.
    Input first;
    ASSERT_TRUE(router_.apply(first));
    EXPECT_TRUE(first.pointerDown);
    EXPECT_FALSE(first.pointerUp);
    EXPECT_TRUE(first.pointerHeld);
    EXPECT_NEAR(first.pointer.x, 0, 0.02f) << "moves before the release come along with the press";
    EXPECT_NEAR(first.pointer.y, 1, 0.02f);

    Input second;
    ASSERT_TRUE(router_.apply(second));
    EXPECT_FALSE(second.pointerDown);
    EXPECT_TRUE(second.pointerUp);
    EXPECT_FALSE(second.pointerHeld);
    EXPECT_NEAR(second.pointer.x, 1, 0.02f);

    Input third;
    EXPECT_FALSE(router_.apply(third));
    EXPECT_FALSE(third.pointerHeld);
}

TEST_F(PickingTest, TheAdvertisementCardTakesEveryClickButItsOwn) {
    int under = 0, closed = 0, clicked = 0;
    // 7 by 12 units is 350 by 600 pixels, so this button lies under the card's middle and would
    // take that click if the card let it through.
    button("under", 0, 0, 7, 12, 0, under);
    Overlay o;
    o.card = true;
    o.closable = true;
    o.close = [&closed] { ++closed; };
    o.clickCard = [&clicked] { ++clicked; };
    drawer_.draw(target_.canvas(), &o);

    // The close control sits in the card's top right corner; the advertisement fills its middle.
    Hit close{};
    float cx = 0, cy = 0;
    // Scans the upper right quarter from the right edge inwards, two pixels at a time. Both loop
    // conditions test the hit, so the first match ends both loops and cx, cy keep its pixel.
    for (float y = 0; y < kH / 2 && close.kind != HitKind::AdClose; y += 2)
        for (float x = kW - 1; x > kW / 2 && close.kind != HitKind::AdClose; x -= 2)
            if ((close = drawer_.pick(x, y)).kind == HitKind::AdClose) {
                cx = x;
                cy = y;
            }
    ASSERT_EQ(close.kind, HitKind::AdClose);
    EXPECT_EQ(drawer_.pick(px(0), py(1)).kind, HitKind::AdCard);
    // The bottom left corner is outside the card, but the overlay still blocks it.
    EXPECT_EQ(drawer_.pick(2, kH - 2).kind, HitKind::Blocked);

    router_.down(drawer_, px(0), py(1));
    router_.up(drawer_, px(0), py(1));
    router_.down(drawer_, cx, cy);
    router_.up(drawer_, cx, cy);
    router_.down(drawer_, 2, kH - 2);
    router_.up(drawer_, 2, kH - 2);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(under, 0);

    o.closable = false;  // counting down: the close control is not live yet
    // The overlay is drawn again so that picking follows the changed flag; the same pixel that
    // closed the card is now merely blocked.
    drawer_.draw(target_.canvas(), &o);
    EXPECT_EQ(drawer_.pick(cx, cy).kind, HitKind::Blocked);
    drawer_.draw(target_.canvas(), nullptr);
    EXPECT_EQ(drawer_.pick(px(0), py(1)).kind, HitKind::Control);
}

TEST_F(PickingTest, ShownControlsAreNamedByTheirControllersFieldsOrTheirBindings) {
    int n = 0;
    Object* panel = rt().createObject("panel");
    auto* tp = panel->add<TestPanel>();
    tp->okButton = button("ok", -1, 2, 2, 1, 0, n);
    tp->hiddenButton = button("hidden", 1, 2, 2, 1, 0, n);
    tp->hiddenButton->gameObject()->setActive(false);
    Object* t = box("sound", 0, -1, 1.5f, 1);
    tp->soundToggle = t->add<Toggle>();
    Button* later = button("later", 2, -3, 1, 0.5f, 0, n);
    later->binding = "TestPanel.Later";
    button("laterToo", 2, -4, 1, 0.5f, 0, n)->binding = "TestPanel.Later";  // two controls, one operation
    button("unbound", -2, -3, 1, 0.5f, 0, n);
    drawer_.draw(target_.canvas());

    std::map<std::string, ControlRect> got;
    for (const ControlRect& r : shownControls(drawer_.view())) got[r.name] = r;
    ASSERT_EQ(got.count("TestPanel.okButton"), 1u);
    const ControlRect& ok = got["TestPanel.okButton"];
    EXPECT_FLOAT_EQ(ok.x, 180 + 50 * (-1 - 1));  // left edge of a 2-wide button centred at x = -1
    EXPECT_FLOAT_EQ(ok.y, 320 - 50 * (2 + 0.5f));
    EXPECT_FLOAT_EQ(ok.w, 100);
    EXPECT_FLOAT_EQ(ok.h, 50);
    EXPECT_EQ(got.count("TestPanel.soundToggle"), 1u);
    EXPECT_EQ(got.count("TestPanel.Later"), 1u);
    ASSERT_EQ(got.count("TestPanel.Later#2"), 1u);
    EXPECT_FLOAT_EQ(got["TestPanel.Later#2"].y, 320 - 50 * (-4 + 0.25f)) << "the second one, in creation order";
    EXPECT_EQ(got.count("TestPanel.hiddenButton"), 0u) << "a hidden control is not shown";
    EXPECT_EQ(got.size(), 4u) << "a control without a name or binding has no key";
}

}  // namespace
}  // namespace tu::draw

namespace tu::draw {
namespace {

// The keyboard's focus goes over the controls a press could reach, in reading order (rows top to bottom, each left
// to right), wrapping both ways; a control under a panel or greyed out is passed over; activating the focused one
// clicks it; a small control takes presses over the least hit size around its middle.
TEST_F(PickingTest, FocusGoesOverReachableControlsInReadingOrderAndActivatingClicks) {
    int a = 0, b = 0, c = 0, covered = 0, dead = 0;
    button("a", -1.5f, 2, 1.2f, 0.6f, 0, a);
    button("b", 1.5f, 2.1f, 1.2f, 0.6f, 0, b);  // on a's row, a little higher: still after it
    button("c", 0, 0, 1.2f, 0.6f, 0, c);
    button("covered", 0, -3, 1, 1, 0, covered);
    box("panel", 0, -3, 3, 3, 5)->get<Image>()->raycastTarget = true;
    button("dead", 2, -1, 1, 1, 0, dead)->interactable = false;
    drawer_.setPixelRatio(1);
    drawer_.draw(target_.canvas());

    std::vector<int*> order;
    auto step = [&](int dir) {
        drawer_.moveFocus(dir);
        drawer_.draw(target_.canvas());
        Hit h = drawer_.focused();
        EXPECT_EQ(h.kind, HitKind::Control);
        int before[] = {a, b, c};
        router_.activate(drawer_, h);
        int* hit = a != before[0] ? &a : b != before[1] ? &b : c != before[2] ? &c : nullptr;
        order.push_back(hit);
    };
    for (int i = 0; i < 4; ++i) step(1);
    EXPECT_EQ(order, (std::vector<int*>{&a, &b, &c, &a})) << "reading order, wrapping around";
    order.clear();
    step(-1);
    step(-1);
    EXPECT_EQ(order, (std::vector<int*>{&c, &b}));
    EXPECT_EQ(covered, 0);
    EXPECT_EQ(dead, 0);

    // The button "c" is 0.6 units (30 px) tall: 21 px above its middle still reaches it, with 44 px the least.
    Hit edge = drawer_.pick(px(0), py(0) - 21);
    EXPECT_EQ(edge.kind, HitKind::Control);
    drawer_.setPixelRatio(0);
    drawer_.draw(target_.canvas());
    EXPECT_EQ(drawer_.pick(px(0), py(0) - 21).kind, HitKind::World) << "at its drawn size it does not";
}

}  // namespace
}  // namespace tu::draw
