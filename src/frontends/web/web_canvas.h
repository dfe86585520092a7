// Canvas over the browser's Canvas 2D: drawing calls are recorded in memory and replayed by the page at once.
//
// Model. Between beginFrame() and present() every drawing call appends an op to a buffer of 32-bit words
// (floats for coordinates, one packed RGBA8 word per colour) and text to a string arena; present() hands both
// buffers to the page's replay (glue.js), which issues the Canvas 2D calls, so a frame crosses from the game
// to the page once. What is drawn here is only what changed: the web game replays the damaged areas of its
// display list (frontends/draw/display_list.h), each inside a clip, onto the pixels the canvas kept.
// Rectangles snap to whole pixels by the pixel-centre rule (the spans of a scan-converted shape meet without
// seams or double blending); round shapes, lines and text are anti-aliased by the browser. Text is measured
// by the page at 100 px and scaled, with the widths cached per string and weight.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontends/draw/canvas.h"

namespace tu::web {

class WebCanvas final : public draw::Canvas {
public:
    static constexpr size_t kWidthCacheCapacity = 4096;

    /// Starts recording a frame for an output of w × h device pixels.
    void beginFrame(int w, int h);
    /// Replays what was recorded since beginFrame() onto the page's canvas.
    void present();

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

    /// Words recorded for the current frame (for tests and statistics).
    size_t recordedWords() const { return ops_.size(); }

private:
    void f(float v);
    void u(uint32_t v) { ops_.push_back(v); }
    static uint32_t pack(draw::Color c);

    int width_ = 1, height_ = 1;
    int clipDepth_ = 0;
    std::vector<uint32_t> ops_;
    std::string strings_;
    std::unordered_map<std::string, float> widths_[2];  // width of a 100 px line, per weight
};

}  // namespace tu::web
