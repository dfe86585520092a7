// The scene drawer on a small scene of its own: what lands where on the screen, in which order and colour.
#include "frontends/draw/scene_drawer.h"

#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "platform/runtime.h"
#include "platform/widgets.h"
#include "shell/fade_screen.h"

namespace tu::draw {
namespace {

using desktop::testing::distance;
using desktop::testing::nearestTier;
using desktop::testing::Rgb;
using desktop::testing::rgbOf;
using desktop::testing::SoftwareTarget;

// 360 x 640 is exactly 9:16: 50 pixels per world unit, the world origin at (180, 320).
constexpr int kW = 360, kH = 640;

class SceneDrawerTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override {
        rt().reset();
        ASSERT_TRUE(target_.ok());
    }
    void TearDown() override { rt().reset(); }

    Object* rect(const char* name, float x, float y, float w, float h, tu::Color c, int layer = 0,
                 Object* parent = nullptr, ImageShape shape = ImageShape::Rect) {
        Object* o = rt().createObject(name, parent);
        o->setPosition({x, y, 0});
        o->width = w;
        o->height = h;
        o->layer = layer;
        auto* img = o->add<Image>();
        img->color = c;
        img->shape = shape;
        return o;
    }
    void drawAndGrab(SoftwareTarget& t) {
        drawer_.draw(t.canvas());
        t.grab();
    }
    Rgb atWorld(SoftwareTarget& t, float x, float y) const {
        return t.at(drawer_.view().toPixelX(x), drawer_.view().toPixelY(y));
    }

    SoftwareTarget target_{kW, kH};
    SceneDrawer drawer_;
};

const tu::Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kYellow{1, 1, 0, 1};
const Rgb kRedPx{255, 0, 0}, kGreenPx{0, 255, 0}, kBluePx{0, 0, 255};

TEST_F(SceneDrawerTest, ViewFitsNineBySixteenAndLetterboxes) {
    struct Case {
        int w, h;
        float scale, originX, originY;
    } cases[] = {
        {360, 640, 50, 180, 320}, {720, 640, 50, 360, 320}, {360, 1280, 50, 180, 640}, {540, 960, 75, 270, 480}};
    for (const Case& c : cases) {
        View v = View::fit(c.w, c.h);
        EXPECT_FLOAT_EQ(v.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.originX, c.originX) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(v.originY, c.originY) << c.w << "x" << c.h;
        Vec2 w = v.toWorld(v.toPixelX(-3.6f), v.toPixelY(6.4f));
        EXPECT_NEAR(w.x, -3.6f, 1e-4f);
        EXPECT_NEAR(w.y, 6.4f, 1e-4f);
    }
}

TEST_F(SceneDrawerTest, TilesShowTheirTierColourAtTheirWorldPosition) {
    for (int k = 0; k <= kStarPicture; ++k) {
        Object* o = rt().createObject("tile");
        o->setPosition({-3.f + float(k % 7), 4.f - 1.5f * float(k / 7), 0});
        o->width = o->height = 1;
        o->add<SpriteRenderer>()->sprite = k;
    }
    drawAndGrab(target_);
    for (int k = 0; k <= kStarPicture; ++k) {
        float x = -3.f + float(k % 7), y = 4.f - 1.5f * float(k / 7);
        // Below the number, inside the tile's face.
        int dist = 0;
        EXPECT_EQ(nearestTier(atWorld(target_, x, y - 0.33f), &dist), k) << "tile " << k;
        EXPECT_LE(dist, 6) << "tile " << k;
        // Between the tiles the view's background shows, not a tile.
        EXPECT_GT(distance(atWorld(target_, x + 0.5f, y), rgbOf(tierStyle(k).fill)), 30) << "beside tile " << k;
    }
}

TEST_F(SceneDrawerTest, DrawingFollowsLayersThenCreationAndSkipsInactive) {
    Object* high = rect("high", 0, 0, 2, 2, kRed, 1);     // created first, but on a higher layer
    Object* low = rect("low", 0.5f, 0, 2, 2, kGreen, 0);  // under it where they overlap
    rect("child", 1.2f, 0, 0.6f, 0.6f, kBlue, -5,
         low);  // a child is drawn after its parent, whatever its layer
    Object* hidden = rect("hidden", 0, 0, 1, 1, kYellow, 9);
    hidden->setActive(false);
    Object* parent = rect("parent", -2.5f, -4, 1, 1, kGreen, 0);
    rect("underHidden", -2.5f, -4, 0.5f, 0.5f, kYellow, 0, parent);
    parent->setActive(false);
    (void)high;
    drawAndGrab(target_);
    EXPECT_EQ(distance(atWorld(target_, 0.2f, 0), kRedPx), 0);
    EXPECT_EQ(distance(atWorld(target_, 1.3f, 0.6f), kGreenPx), 0);
    EXPECT_EQ(distance(atWorld(target_, 1.2f, 0), kBluePx), 0);
    EXPECT_GT(distance(atWorld(target_, -2.5f, -4), rgbOf(Color{1, 1, 0, 1})), 100);
    EXPECT_GT(distance(atWorld(target_, -2.5f, -4), kGreenPx), 100);
}

TEST_F(SceneDrawerTest, FillsDrawOnlyTheirFilledPart) {
    struct Probe {
        float u, v;  // across the image: 0..1 from the left, 0..1 from the top
        bool drawn;
    };
    struct Case {
        FillMethod method;
        float fill;
        std::vector<Probe> probes;
    } cases[] = {
        {FillMethod::Horizontal, 0.25f, {{0.1f, 0.5f, true}, {0.4f, 0.5f, false}, {0.9f, 0.5f, false}}},
        {FillMethod::Vertical, 0.5f, {{0.5f, 0.8f, true}, {0.5f, 0.2f, false}}},
        {FillMethod::Radial, 0.25f, {{0.75f, 0.25f, true}, {0.25f, 0.25f, false}, {0.25f, 0.75f, false}}},
        {FillMethod::Horizontal, 0.f, {{0.1f, 0.5f, false}}},
        {FillMethod::None, 0.1f, {{0.9f, 0.5f, true}}},
    };
    for (const Case& c : cases) {
        rt().reset();
        Object* o = rect("bar", 0, 0, 4, 2, kRed);
        o->get<Image>()->fillMethod = c.method;
        o->get<Image>()->fill = c.fill;
        drawAndGrab(target_);
        for (const Probe& p : c.probes) {
            Rgb px = atWorld(target_, -2 + 4 * p.u, 1 - 2 * p.v);
            EXPECT_EQ(distance(px, kRedPx) == 0, p.drawn)
                << "method " << int(c.method) << " fill " << c.fill << " at " << p.u << "," << p.v;
        }
    }
}

TEST_F(SceneDrawerTest, FadeCoverCoversTheLetterboxBars) {
    SoftwareTarget wide(500, 640);  // wider than 9:16: bars left and right
    ASSERT_TRUE(wide.ok());
    rect("top", 0, 0, 7.2f, 12.8f, kGreen, 5000);
    drawAndGrab(wide);
    Rgb bar = wide.at(5, 320);
    EXPECT_GT(distance(bar, kGreenPx), 100) << "nothing of the scene spills into the bars";

    Object* cover = rect("FadeScreen", 0, 0, 7.2f, 12.8f, kBlue, 1);  // a lower layer than "top"
    cover->add<FadeScreen>();
    drawAndGrab(wide);
    EXPECT_EQ(distance(wide.at(5, 320), kBluePx), 0);
    EXPECT_EQ(distance(wide.at(250, 320), kBluePx), 0);

    cover->get<Image>()->color.a = 0;  // a lifted curtain shows nothing
    drawAndGrab(wide);
    EXPECT_EQ(distance(wide.at(5, 320), bar), 0);
    EXPECT_EQ(distance(wide.at(250, 320), kGreenPx), 0);
}

TEST_F(SceneDrawerTest, ButtonsGreyOutWhenNotInteractableAndTogglesShowTheirState) {
    Object* b = rect("button", -1.5f, 0, 2, 1, kBlue, 0, nullptr, ImageShape::Rect);
    auto* button = b->add<Button>();
    Object* t = rt().createObject("toggle");
    t->setPosition({1.5f, 0, 0});
    t->width = 1.8f;
    t->height = 1;
    auto* toggle = t->add<Toggle>();
    drawAndGrab(target_);
    EXPECT_EQ(distance(atWorld(target_, -1.5f, 0), kBluePx), 0);
    Rgb leftOff = atWorld(target_, 1.5f - 0.5f, 0), rightOff = atWorld(target_, 1.5f + 0.5f, 0);

    button->interactable = false;
    toggle->setIsOn(true);
    drawAndGrab(target_);
    Rgb grey = atWorld(target_, -1.5f, 0);
    EXPECT_GT(distance(grey, kBluePx), 100);
    EXPECT_LT(std::abs(grey.b - grey.r), 80) << "greyed: little colour left";
    Rgb leftOn = atWorld(target_, 1.5f - 0.5f, 0), rightOn = atWorld(target_, 1.5f + 0.5f, 0);
    EXPECT_GT(distance(leftOff, leftOn), 60) << "the knob left the left side";
    EXPECT_GT(distance(rightOff, rightOn), 60) << "the knob came to the right side";
    EXPECT_EQ(distance(rightOn, Rgb{255, 255, 255}), 0) << "the knob is white";
}

TEST_F(SceneDrawerTest, SameSceneHashesAlikeAndAnyVisibleChangeChangesTheHash) {
    Object* o = rect("panel", 0, 0, 2, 1, kRed);
    auto* text = rt().createObject("label", o)->add<Text>();
    text->text = "12";
    auto hashNow = [&] {
        HashCanvas h(target_.canvas());
        drawer_.draw(h);
        return h.hash();
    };
    uint64_t first = hashNow();
    EXPECT_EQ(hashNow(), first);
    text->text = "13";
    uint64_t changedText = hashNow();
    EXPECT_NE(changedText, first);
    o->setPosition({0.01f, 0, 0});
    uint64_t moved = hashNow();
    EXPECT_NE(moved, changedText);
    o->setActive(false);
    EXPECT_NE(hashNow(), moved);
}

// The front end's emphasis: a pressed control is drawn pressed in (smaller, darker), a lifted object casts a
// shadow and grows, an object in danger gets a red pulse over it; nothing else on the screen changes.
TEST_F(SceneDrawerTest, EmphasisPressesLiftsAndWarns) {
    Object* b = rect("button", -2, 2, 1.6f, 1.0f, kBlue);
    auto* button = b->add<Button>();
    Object* block = rect("block", 0, -2, 1, 1, kGreen);
    Object* other = rect("other", 2, 2, 1, 1, kYellow);
    drawAndGrab(target_);
    Rgb buttonCentre = atWorld(target_, -2, 2), buttonEdge = atWorld(target_, -2.77f, 2);
    Rgb blockBelow = atWorld(target_, 0, -2.55f), blockCentre = atWorld(target_, 0, -2);
    Rgb otherCentre = atWorld(target_, 2, 2);

    Emphasis e;
    e.pressedButton = button;
    e.lifted = block;
    e.warn.push_back(other);
    drawer_.setEmphasis(e);
    drawAndGrab(target_);
    Rgb pressedCentre = atWorld(target_, -2, 2);
    EXPECT_LT(pressedCentre.b, buttonCentre.b) << "darker while pressed";
    EXPECT_NE(atWorld(target_, -2.77f, 2).b, buttonEdge.b) << "pressed in: its edge moved inwards";
    EXPECT_NE(atWorld(target_, 0, -2.55f).g, blockBelow.g) << "lifted: larger, with a shadow";
    EXPECT_EQ(distance(atWorld(target_, 0, -2), blockCentre), 0) << "the lifted block keeps its face";
    EXPECT_GT(distance(atWorld(target_, 2, 2), otherCentre), 20) << "a warned object is tinted red";
    EXPECT_GT(atWorld(target_, 2, 2).r, atWorld(target_, 2, 2).b);

    drawer_.setEmphasis({});
    drawAndGrab(target_);
    EXPECT_EQ(distance(atWorld(target_, -2, 2), buttonCentre), 0) << "released: as before";
    EXPECT_EQ(distance(atWorld(target_, 2, 2), otherCentre), 0);
}

// Counters count up to a raised value over a short while; a value going down, or any other text, shows as it is.
TEST_F(SceneDrawerTest, NumbersThatGoUpCountUpAndOthersShowAtOnce) {
    auto* t = rt().createObject("counter")->add<Text>();
    t->text = "10";
    EXPECT_EQ(drawer_.shownText(*t), "10");
    t->text = "110";
    int first = std::stoi(drawer_.shownText(*t));
    EXPECT_GT(first, 10);
    EXPECT_LT(first, 110) << "on its way up";
    rt().frame(SceneDrawer::kCountSeconds / 2);
    int half = std::stoi(drawer_.shownText(*t));
    EXPECT_GT(half, first);
    EXPECT_LT(half, 110);
    rt().frame(SceneDrawer::kCountSeconds);
    EXPECT_EQ(drawer_.shownText(*t), "110");
    t->text = "3";
    EXPECT_EQ(drawer_.shownText(*t), "3") << "down: at once";
    t->text = "x 3";
    EXPECT_EQ(drawer_.shownText(*t), "x 3");
}

// The tutorial hand traces a drag the board allows: over a tile in the way it goes by the row above, it
// reaches a neighbour straight, it rests at both ends, and it takes a person's time.
TEST(HandPathTest, TheHandGoesTheWayADragCanGo) {
    const Vec2 from{-2.5f, -3.5f}, over{-0.5f, -3.5f}, beside{-1.5f, -3.5f}, belowRight{0.5f, -2.5f};
    EXPECT_FLOAT_EQ(handPath(from, over, 0.3f).x, from.x) << "resting on the tile";
    float cycle = kHandRest + (1 + 2 + 1) / kHandSpeed + kHandHold;
    EXPECT_GT(cycle, 2.0f) << "slow enough to follow";
    Vec2 end = handPath(from, over, cycle - 0.1f);
    EXPECT_NEAR(end.x, over.x, 1e-4f);
    EXPECT_NEAR(end.y, over.y, 1e-4f);
    // Wherever the hand is while it moves, it is never on the tile between the two ends.
    for (float t = 0; t < cycle; t += 0.02f) {
        Vec2 p = handPath(from, over, t);
        bool onMiddle = std::fabs(p.x - (-1.5f)) < 0.5f && std::fabs(p.y - (-3.5f)) < 0.5f;
        EXPECT_FALSE(onMiddle) << "t " << t << ": (" << p.x << ", " << p.y << ")";
        EXPECT_LE(p.y, -2.5f + 1e-4f) << "no higher than the row above";
    }
    Vec2 midway = handPath(from, beside, kHandRest + 0.5f / kHandSpeed * 1.0f);
    EXPECT_NEAR(midway.y, -3.5f, 1e-4f) << "a neighbour on the same row is reached straight";
    // A tile on a higher row: up from the start to that row, then across and no further up.
    for (float t = 0; t < 4; t += 0.02f) EXPECT_LE(handPath(from, belowRight, t).y, -2.5f + 1e-4f);
}

}  // namespace
}  // namespace tu::draw
