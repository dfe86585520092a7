// Shared by the desktop tests: an SDL software renderer on a memory surface, read back pixel by pixel.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "frontends/desktop/sdl_canvas.h"
#include "frontends/draw/canvas.h"
#include "frontends/draw/palette.h"

namespace tu::desktop::testing {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline int to255(float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }
inline Rgb rgbOf(draw::Color c) { return {to255(c.r), to255(c.g), to255(c.b)}; }
inline int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

/// The tier whose tile face is nearest in colour (20 for the star block), with that distance.
inline int nearestTier(Rgb p, int* dist = nullptr) {
    int best = -1, bestD = 1 << 30;
    for (int k = 0; k <= draw::kTierCount; ++k) {
        draw::Color fill = k < draw::kTierCount ? draw::tierStyle(k).fill : draw::starStyle().fill;
        int d = distance(p, rgbOf(fill));
        if (d < bestD) {
            bestD = d;
            best = k;
        }
    }
    if (dist) *dist = bestD;
    return best;
}

/// An output of width × height pixels drawn by SDL's software renderer, with a canvas over it.
class SoftwareTarget {
public:
    SoftwareTarget(int width, int height) : w_(width), h_(height) {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
        if (renderer_) canvas_ = std::make_unique<SdlCanvas>(renderer_);
    }
    ~SoftwareTarget() {
        canvas_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    bool ok() const { return canvas_ != nullptr; }
    draw::Canvas& canvas() { return *canvas_; }
    /// Reads the frame back (this also flushes the renderer's queued drawing).
    void grab() {
        pixels_.assign(size_t(w_) * size_t(h_) * 4, 0);
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels_.data(), w_ * 4);
    }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    Rgb at(float x, float y) const {
        int ix = std::clamp(int(x), 0, w_ - 1), iy = std::clamp(int(y), 0, h_ - 1);
        const uint8_t* p = &pixels_[(size_t(iy) * size_t(w_) + size_t(ix)) * 4];
        return {p[0], p[1], p[2]};
    }

private:
    int w_, h_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlCanvas> canvas_;
    std::vector<uint8_t> pixels_;
};

/// Starts SDL's video subsystem on the dummy driver for a test suite (no display needed).
class SdlSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
};

}  // namespace tu::desktop::testing
