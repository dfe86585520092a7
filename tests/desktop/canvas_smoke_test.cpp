// Draws through SdlCanvas on SDL's software renderer and checks the pixels that come back.
#include "frontends/desktop/sdl_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontends/desktop/font_lookup.h"

namespace tu::desktop {
namespace {

using draw::Align;
using draw::Color;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

constexpr int kWidth = 200, kHeight = 200;
const Color kBackground{0, 0, 0, 1};
const Color kRed{1, 0, 0, 1};
const Color kGreen{0, 1, 0, 1};
const Color kBlue{0, 0, 1, 1};

// Compares 8-bit channels read back with a colour in the 0 to 1 range, allowing a difference of 2
// per channel. A channel of 0.5 becomes 127.5 + 0.5 = 128, so 126 to 130 pass. Alpha is not
// compared.
bool near(Rgb p, Color c) {
    auto close = [](int v, float want) { return std::abs(v - static_cast<int>(want * 255.0f + 0.5f)) <= 2; };
    return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
}

// A box around every pixel that differs from the background.
struct Ink {
    bool any = false;
    // Starts inverted, so the first pixel found sets both ends of each range. The bounds are
    // inclusive and mean something only when `any` is true.
    int minX = kWidth, minY = kHeight, maxX = -1, maxY = -1;
};

class CanvasSmoke : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before SDL_Init, which picks the video driver from this variable. The final
        // 1 overrides a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        // The renderer draws into surface_'s memory, so the surface must outlive it.
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        canvas_ = std::make_unique<SdlCanvas>(renderer_);
        canvas_->clear(kBackground);
    }
    void TearDown() override {
        // Release runs in reverse order of creation: canvas, renderer, surface. The null checks
        // matter because gtest calls TearDown even when an assertion in SetUp failed halfway.
        canvas_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }

    // Reads the whole frame back through the renderer, which also flushes its queued commands.
    void grab() {
        // Sizes the buffer to 200 * 200 * 4 = 160000 bytes and clears the previous frame. A failed
        // ASSERT below leaves only this helper; the calling test carries on with what the buffer
        // holds.
        frame_.assign(static_cast<size_t>(kWidth * kHeight * 4), 0);
        ASSERT_EQ(SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, frame_.data(), kWidth * 4), 0)
            << SDL_GetError();
    }
    // Needs a grab() after the latest drawing, and coordinates inside the frame, since nothing is
    // checked here. RGBA32 stores the bytes in the order R, G, B, A on any platform; pixel (70,
    // 50) starts at (50 * 200 + 70) * 4 = 40280.
    Rgb at(int x, int y) const {
        const Uint8* p = &frame_[static_cast<size_t>((y * kWidth + x) * 4)];
        return {p[0], p[1], p[2]};
    }
    bool background(int x, int y) const { return near(at(x, y), kBackground); }
    Ink ink() const {
        Ink box;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!background(x, y)) {
                    box.any = true;
                    box.minX = std::min(box.minX, x);
                    box.maxX = std::max(box.maxX, x);
                    box.minY = std::min(box.minY, y);
                    box.maxY = std::max(box.maxY, y);
                }
        return box;
    }
    static bool haveFont() { return !findFontPath(true).empty(); }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlCanvas> canvas_;
    std::vector<Uint8> frame_;
};

TEST_F(CanvasSmoke, ReportsTheOutputSize) {
    int w = 0, h = 0;
    canvas_->size(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
}

TEST_F(CanvasSmoke, RoundRectFillsItsBodyAndEdgesButNotItsCorners) {
    // Covers columns 20 to 119 and rows 20 to 79. The top left arc is centred on (40, 40) with
    // radius 20: the middle of pixel (21, 21) is about 26.2 away and stays empty, that of (27, 27)
    // is about 17.7 away and is filled.
    canvas_->fillRoundRect(20, 20, 100, 60, 20, kRed);
    grab();
    EXPECT_TRUE(near(at(70, 50), kRed)) << "centre";
    EXPECT_TRUE(near(at(20, 50), kRed) && near(at(119, 50), kRed)) << "first and last column";
    EXPECT_TRUE(near(at(70, 20), kRed) && near(at(70, 79), kRed)) << "first and last row";
    EXPECT_TRUE(background(19, 50) && background(120, 50) && background(70, 19) && background(70, 80));
    EXPECT_TRUE(background(21, 21) && background(118, 78)) << "corners lie outside the radius";
    EXPECT_TRUE(near(at(27, 27), kRed) && near(at(112, 72), kRed)) << "just inside the corner arcs";
}

TEST_F(CanvasSmoke, CircleCoversItsDiscOnly) {
    // The disc spans 70 to 130 on both axes. The middle of pixel (129, 100) is 29.5 from the
    // centre column, just inside, while (131, 100) is at 31.5, outside.
    canvas_->fillCircle(100, 100, 30, kGreen);
    grab();
    EXPECT_TRUE(near(at(100, 100), kGreen));
    EXPECT_TRUE(near(at(100, 71), kGreen) && near(at(129, 100), kGreen) && near(at(70, 100), kGreen));
    EXPECT_TRUE(background(100, 69) && background(131, 100) && background(68, 100));
    EXPECT_TRUE(background(73, 73) && background(127, 127)) << "bounding box corners";
}

TEST_F(CanvasSmoke, StrokeIsARingCentredOnTheEdge) {
    // Half of the width of 4 lies on each side of the edge, so the left side covers x from 28 to
    // 32 and the bottom y from 108 to 112. The outer corner radius is 10 + 2 = 12, which leaves
    // pixel (29, 29), about 14.8 from the arc centre (40, 40), empty.
    canvas_->strokeRoundRect(30, 30, 80, 80, 10, 4, kBlue);
    grab();
    EXPECT_TRUE(background(70, 70)) << "the middle stays empty";
    EXPECT_TRUE(near(at(29, 70), kBlue) && near(at(30, 70), kBlue) && near(at(70, 109), kBlue));
    EXPECT_TRUE(background(26, 70) && background(33, 70) && background(70, 113) && background(70, 106));
    EXPECT_TRUE(background(29, 29)) << "the ring's corner is rounded too";
}

TEST_F(CanvasSmoke, LinesCoverTheirWidthAlongTheSegment) {
    // A width of 6 around y = 100 fills rows 97 to 102.
    canvas_->line(20, 100, 180, 100, 6, kRed);
    canvas_->line(20, 20, 90, 90, 4, kGreen);
    grab();
    EXPECT_TRUE(near(at(100, 97), kRed) && near(at(100, 102), kRed));
    EXPECT_TRUE(background(100, 96) && background(100, 103));
    EXPECT_TRUE(background(18, 100) && background(182, 100)) << "flat ends stop at the end points";
    EXPECT_TRUE(near(at(70, 70), kGreen));
    // Both points lie about 14 pixels from the diagonal, far beyond its half width of 2, so they
    // catch a line drawn as a filled box.
    EXPECT_TRUE(background(80, 60) && background(60, 80));
}

// Each shape goes out as spans that do not overlap, so a translucent colour blends exactly once per pixel.
TEST_F(CanvasSmoke, TranslucentShapesBlendOnce) {
    // One blend over black gives about 128 per channel, a second would give about 191, far outside
    // the tolerance of near(). The four shapes are placed apart so that none blends over another.
    const Color halfWhite{1, 1, 1, 0.5f};
    canvas_->fillRoundRect(10, 10, 80, 80, 25, halfWhite);
    canvas_->fillCircle(150, 50, 30, halfWhite);
    canvas_->strokeRoundRect(110, 110, 70, 70, 20, 8, halfWhite);
    canvas_->line(10, 150, 90, 190, 10, halfWhite);
    grab();
    const Color half{0.5f, 0.5f, 0.5f, 1};
    EXPECT_TRUE(near(at(50, 50), half) && near(at(15, 50), half) && near(at(50, 12), half));
    EXPECT_TRUE(near(at(150, 50), half) && near(at(150, 22), half));
    EXPECT_TRUE(near(at(110, 145), half) && near(at(145, 110), half));
    EXPECT_TRUE(near(at(50, 170), half));
}

TEST_F(CanvasSmoke, ClipsKeepDrawingInsideAndNestedClipsIntersect) {
    canvas_->pushClip(50, 50, 100, 100);
    canvas_->fillRect(0, 0, 200, 200, kRed);
    // Intersected with the outer clip this leaves columns 120 to 149 and rows 50 to 149. Pixel
    // (160, 100) lies in the circle and in this rectangle but not in the outer one, so it stays
    // empty only if the two are combined.
    canvas_->pushClip(120, 0, 200, 200);
    canvas_->fillCircle(100, 100, 90, kBlue);
    canvas_->popClip();
    // Drawn with the outer clip alone, so the bar must show from column 50 to 149, on both sides
    // of the inner clip's edge at 120.
    canvas_->fillRect(0, 60, 200, 10, kGreen);
    canvas_->popClip();
    canvas_->fillRect(0, 0, 10, 10, kGreen);
    grab();
    EXPECT_TRUE(background(49, 100) && background(150, 100) && background(100, 49) && background(100, 150));
    EXPECT_TRUE(near(at(50, 100), kRed) && near(at(119, 100), kRed));
    EXPECT_TRUE(near(at(120, 100), kBlue) && near(at(149, 100), kBlue));
    EXPECT_TRUE(background(160, 100)) << "the inner clip cannot widen the outer one";
    EXPECT_TRUE(near(at(65, 65), kGreen) && near(at(140, 65), kGreen) && background(30, 65) && background(170, 65))
        << "popping restores the outer clip";
    EXPECT_TRUE(near(at(5, 5), kGreen)) << "popping the last clip draws everywhere again";
}

TEST_F(CanvasSmoke, DisjointNestedClipsDrawNothing) {
    canvas_->pushClip(0, 0, 20, 20);
    canvas_->pushClip(100, 100, 20, 20);
    // These shapes cover both clip rectangles, so using either one alone, or treating an empty
    // intersection as no clip, would leave red pixels.
    canvas_->fillRect(0, 0, 200, 200, kRed);
    canvas_->fillCircle(110, 110, 50, kRed);
    canvas_->text("Tier 17", 110, 110, 20, kRed, Align::Center, true);
    canvas_->popClip();
    canvas_->popClip();
    grab();
    EXPECT_FALSE(ink().any);
}

// The cap-to-descender band of "Hg" is the requested size and is centred on cy, whatever the alignment;
// the text lies within the textWidth-wide box that the alignment places at x.
TEST_F(CanvasSmoke, TextFillsItsBandAndHonoursAlignment) {
    if (!haveFont()) GTEST_SKIP() << "no font installed";
    struct Case {
        Align align;
        bool bold;
    };
    for (Case k : {Case{Align::Left, true}, Case{Align::Center, false}, Case{Align::Right, true}}) {
        // The cases share one surface, so the previous text has to go before the ink is measured.
        canvas_->clear(kBackground);
        const float x = 100, cy = 100, px = 40;
        canvas_->text("Hg", x, cy, px, kRed, k.align, k.bold);
        float width = canvas_->textWidth("Hg", px, k.bold);
        grab();
        Ink box = ink();
        ASSERT_TRUE(box.any) << "align " << static_cast<int>(k.align);
        // With cy = 100 and px = 40 the band runs from 80 to 120. maxY is the last inked row,
        // hence the + 1 below to get the band's end.
        EXPECT_NEAR(box.minY, cy - px / 2, 2.5);
        EXPECT_NEAR(box.maxY + 1, cy + px / 2, 2.5);
        EXPECT_GT(box.maxX + 1 - box.minX, 0.7f * width) << "ink spans the advance less its side bearings";
        // For a width of 50 the box starts at 100, 75 or 50 for left, centre and right.
        float left = k.align == Align::Left ? x : k.align == Align::Center ? x - width / 2 : x - width;
        EXPECT_GE(box.minX, left - 1);
        EXPECT_LE(box.maxX, left + width + 1);
        bool redOnly = true;
        // Background pixels in the box pass too, and smoothed edges blend red with black, so green
        // and blue stay near 0 throughout.
        for (int y = box.minY; y <= box.maxY; ++y)
            for (int xx = box.minX; xx <= box.maxX; ++xx)
                if (at(xx, y).g > 2 || at(xx, y).b > 2) redOnly = false;
        EXPECT_TRUE(redOnly) << "the text takes the requested colour";
    }
}

TEST_F(CanvasSmoke, TextWidthGrowsWithSizeAndLength) {
    if (!haveFont()) GTEST_SKIP() << "no font installed";
    EXPECT_EQ(canvas_->textWidth("", 30, true), 0);
    float small = canvas_->textWidth("Score", 20, true), large = canvas_->textWidth("Score", 40, true);
    EXPECT_GT(small, 0);
    // The tolerance is 15 % of the larger width: if that is 100, the small one may be 42.5 to
    // 57.5.
    EXPECT_NEAR(large, 2 * small, 0.15 * large);
    EXPECT_GT(canvas_->textWidth("Score 100", 20, true), small);
    EXPECT_GE(canvas_->textWidth("Score", 20, true), canvas_->textWidth("Score", 20, false))
        << "bold is never narrower";
}

TEST_F(CanvasSmoke, TextCacheReusesTexturesAndStaysBounded) {
    if (!haveFont()) GTEST_SKIP() << "no font installed";
    canvas_->text("Best", 100, 100, 24, kRed, Align::Center, true);
    canvas_->text("Best", 100, 100, 24, kGreen, Align::Center, true);
    EXPECT_EQ(canvas_->cachedTextCount(), 1u) << "a colour change reuses the rasterised string";
    // With "Best" this makes 41 more distinct strings than the capacity, so the bound below holds
    // only if entries are dropped.
    for (int i = 0; i < static_cast<int>(SdlCanvas::kTextCacheCapacity) + 40; ++i)
        canvas_->text(std::to_string(i), 100, 100, 24, kRed, Align::Center, true);
    EXPECT_LE(canvas_->cachedTextCount(), SdlCanvas::kTextCacheCapacity);
    // Wipes the numbers drawn at the same spot; otherwise their ink would satisfy the check below.
    canvas_->clear(kBackground);
    canvas_->text("Best", 100, 100, 24, kBlue, Align::Center, true);
    grab();
    EXPECT_TRUE(ink().any) << "an evicted string is rasterised again";
}

// The desktop front end runs on a real window; under the dummy video driver that window still gets a
// software renderer, so the same drawing works without a display.
TEST(CanvasOnWindow, DrawsUnderTheDummyVideoDriver) {
    // This test does not use the CanvasSmoke fixture, so it starts and quits SDL itself.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("canvas", 0, 0, 120, 160, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    // Declared outside the block so the copied pixels can still be checked after SDL has shut
    // down.
    std::vector<Uint8> frame(120 * 160 * 4);
    {
        // The inner scope destroys the canvas before the renderer it draws with.
        SdlCanvas canvas(renderer);
        int w = 0, h = 0;
        canvas.size(w, h);
        EXPECT_EQ(w, 120);
        EXPECT_EQ(h, 160);
        canvas.clear(kBackground);
        canvas.fillRoundRect(10, 10, 100, 140, 30, kBlue);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, frame.data(), 120 * 4), 0);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // Like at(), but with this window's row length of 120 pixels instead of kWidth.
    auto px = [&](int x, int y) {
        const Uint8* p = &frame[static_cast<size_t>((y * 120 + x) * 4)];
        return Rgb{p[0], p[1], p[2]};
    };
    EXPECT_TRUE(near(px(60, 80), kBlue));
    // The arc centre is (40, 40) with radius 30, and this pixel is about 40 away, so the rounded
    // corner leaves it black.
    EXPECT_TRUE(near(px(11, 11), kBackground));
}

}  // namespace
}  // namespace tu::desktop
