// Drawing through a display list and redrawing only the damaged areas gives the pixels of a full redraw.
#include "frontends/draw/display_list.h"

#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "frontends/draw/scene_drawer.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::draw {
namespace {

using desktop::testing::SoftwareTarget;

constexpr int kW = 360, kH = 640;  // 50 pixels per world unit

class DamageTest : public desktop::testing::SdlSuite {
protected:
    void SetUp() override {
        rt().reset();
        ASSERT_TRUE(full_.ok() && partial_.ok());
        // A little of everything the drawer sends: shapes, a translucent disc over them, a tile with its
        // number, a clipped fill and a text.
        panel_ = image("panel", 0, 0, 5, 3, {0.2f, 0.5f, 0.9f, 1}, ImageShape::Round);
        Object* tile = image("tile", -1, -2, 1, 1, {1, 1, 1, 1}, ImageShape::Rect);
        tile->get<Image>()->sprite = 3;
        glass_ = image("glass", 0.5f, 0.5f, 2, 2, {1, 0.9f, 0.2f, 0.5f}, ImageShape::Circle);
        bar_ = image("bar", 0, 4, 6, 0.4f, {0.2f, 0.9f, 0.4f, 1}, ImageShape::Rect);
        bar_->get<Image>()->fillMethod = FillMethod::Horizontal;
        bar_->get<Image>()->fill = 0.7f;
        label_ = rt().createObject("label", panel_)->add<Text>();
        label_->text = "Score 120";
        label_->size = 0.5f;
    }
    void TearDown() override { rt().reset(); }

    Object* image(const char* name, float x, float y, float w, float h, tu::Color c, ImageShape shape) {
        Object* o = rt().createObject(name);
        o->setPosition({x, y, 0});
        o->width = w;
        o->height = h;
        auto* img = o->add<Image>();
        img->color = c;
        img->shape = shape;
        return o;
    }
    // The reference: the whole scene drawn straight onto the canvas.
    void drawFull() {
        drawer_.draw(full_.canvas());
        full_.grab();
    }
    // The front end's way: record, ask for the damage, replay only that. Returns the damaged pixel count.
    int drawDamaged() {
        list_.begin(partial_.canvas());
        drawer_.draw(list_);
        int area = 0;
        for (const Rect& r : tracker_.update(list_)) {
            list_.replay(partial_.canvas(), r);
            area += r.area();
        }
        partial_.grab();
        return area;
    }
    void expectSamePixels(const char* what) {
        ASSERT_EQ(full_.pixels().size(), partial_.pixels().size());
        size_t differing = 0;
        for (size_t i = 0; i < full_.pixels().size(); ++i) differing += full_.pixels()[i] != partial_.pixels()[i];
        EXPECT_EQ(differing, 0u) << what;
    }

    SoftwareTarget full_{kW, kH}, partial_{kW, kH};
    SceneDrawer drawer_;
    DisplayList list_;
    DamageTracker tracker_;
    Object *panel_ = nullptr, *glass_ = nullptr, *bar_ = nullptr;
    Text* label_ = nullptr;
};

TEST_F(DamageTest, FirstFrameIsWholeAndMatchesADirectDrawing) {
    EXPECT_EQ(drawDamaged(), kW * kH);
    drawFull();
    expectSamePixels("first frame");
}

TEST_F(DamageTest, AnUnchangedFrameHasNoDamageAndInvalidateRedrawsAll) {
    drawDamaged();
    EXPECT_EQ(drawDamaged(), 0);
    tracker_.invalidate();
    EXPECT_EQ(drawDamaged(), kW * kH);
}

// Each change redraws a small part of the output, and the picture is the one a full redraw gives: what left
// a place is gone from it, what came is there, translucent parts are blended once.
TEST_F(DamageTest, ChangesRedrawOnlyTheirAreaWithThePixelsOfAFullRedraw) {
    drawDamaged();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"translucent disc moved",
         [&] {
             glass_->setPosition({1.2f, -0.4f, 0});
         }},
        {"bar fill shrank", [&] { bar_->get<Image>()->fill = 0.55f; }},
        {"text changed", [&] { label_->text = "Score 1234"; }},
        {"disc hidden", [&] { glass_->setActive(false); }},
        {"disc shown again", [&] { glass_->setActive(true); }},
    };
    for (const Case& c : cases) {
        c.change();
        int area = drawDamaged();
        drawFull();
        expectSamePixels(c.what);
        EXPECT_GT(area, 0) << c.what;
        EXPECT_LT(area, kW * kH / 4) << c.what << ": a small change redraws a small part";
    }
}

TEST_F(DamageTest, DamageHoldsBothTheOldAndTheNewPlaceOfAMovedShape) {
    drawDamaged();
    glass_->setPosition({-2, -4, 0});
    list_.begin(partial_.canvas());
    drawer_.draw(list_);
    const std::vector<Rect>& rects = tracker_.update(list_);
    auto covered = [&](float wx, float wy) {
        int px = int(drawer_.view().toPixelX(wx)), py = int(drawer_.view().toPixelY(wy));
        for (const Rect& r : rects)
            if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1) return true;
        return false;
    };
    EXPECT_TRUE(covered(0.5f, 0.5f)) << "where the disc was";
    EXPECT_TRUE(covered(-2, -4)) << "where it is now";
    EXPECT_FALSE(covered(2.5f, -5)) << "far from both";
}

}  // namespace
}  // namespace tu::draw
