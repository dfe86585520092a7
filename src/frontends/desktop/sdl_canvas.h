// Canvas over an SDL2 renderer, with text through SDL_ttf.
//
// Shapes are scan-converted into one-pixel-high spans (pixel-centre rule, no anti-aliasing) and sent to the
// renderer in one batch per shape, so every SDL back end, the software one included, draws the same pixels
// and translucent shapes never blend a pixel twice. Text is rasterised once per (string, point size, weight)
// in white and kept as a texture in a bounded least-recently-used cache; its colour is applied as a texture
// modulation at draw time, so a screen that does not change draws without touching FreeType.
//
// The canvas borrows the renderer: create it after the renderer and destroy it before, since the cached
// textures belong to that renderer. Fonts come from findFontPath(); without one the canvas logs once to
// stderr and draws no text.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontends/draw/canvas.h"

namespace tu::desktop {

class SdlCanvas final : public draw::Canvas {
public:
    static constexpr std::size_t kTextCacheCapacity = 256;

    explicit SdlCanvas(SDL_Renderer* renderer);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    void size(int& w, int& h) const override;
    void clear(draw::Color c) override;
    void fillRect(float x, float y, float w, float h, draw::Color c) override;
    void fillRoundRect(float x, float y, float w, float h, float radius, draw::Color c) override;
    void strokeRoundRect(float x, float y, float w, float h, float radius, float width, draw::Color c) override;
    void fillCircle(float cx, float cy, float r, draw::Color c) override;
    void line(float x1, float y1, float x2, float y2, float width, draw::Color c) override;
    void text(const std::string& utf8, float x, float cy, float px, draw::Color c, draw::Align align,
              bool bold) override;
    float textWidth(const std::string& utf8, float px, bool bold) override;
    void pushClip(float x, float y, float w, float h) override;
    void popClip() override;
    void fillPolygon(const std::vector<Vec2>& pts, draw::Color c) override;

    /// Number of rendered strings currently held as textures (at most kTextCacheCapacity).
    std::size_t cachedTextCount() const { return textLru_.size(); }

private:
    // One weight of the font: where it lives and how many pixels of cap-to-descender band a point gives.
    struct Family {
        bool looked = false;
        bool usable = false;
        std::string path;
        float bandPerPoint = 1;
    };
    // An opened size, with the metrics that place its band (all in pixels, descent positive).
    struct Face {
        TTF_Font* font = nullptr;
        float ascent = 0, capHeight = 0, descent = 0;
    };
    struct CachedText {
        std::string key;
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };

    template <class Cover>
    void fillRows(float top, float bottom, draw::Color c, Cover cover);
    void setColor(draw::Color c);
    void beginSpans();
    void addSpan(int slot, int row, int c0, int c1, float sx, float sy);
    bool clippedAway() const { return !clips_.empty() && (clips_.back().w <= 0 || clips_.back().h <= 0); }

    Family* family(bool bold);
    const Face* face(bool bold, float px, int* points);
    const CachedText* textTexture(const std::string& utf8, bool bold, int points, TTF_Font* font);

    SDL_Renderer* renderer_;
    bool ttfReady_ = false;
    bool warnedNoFont_ = false;
    Family families_[2];
    std::unordered_map<int, Face> faces_;  // key: points * 2 + bold
    std::list<CachedText> textLru_;        // most recently drawn first
    std::unordered_map<std::string, std::list<CachedText>::iterator> textIndex_;
    std::vector<SDL_Rect> clips_;   // effective (intersected) clip of each push
    std::vector<SDL_FRect> spans_;  // scratch, reused between shapes
    std::vector<float> xs_;         // scratch of the polygon rows
    struct Run {
        int index = -1, row = 0, c0 = 0, c1 = 0;  // the last span of a slot: where it is and what it covers
    };
    Run runs_[8];
};

}  // namespace tu::desktop
