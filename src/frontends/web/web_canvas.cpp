// Canvas over the browser's Canvas 2D: recording, replay, measuring.
#include "frontends/web/web_canvas.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The page's side lives in glue.js (window.TierupWeb); these are its entry points.
// clang-format off
EM_JS(void, tu_canvas_replay, (const uint32_t* ops, int count, const char* strings), {
    TierupWeb.replay(HEAPU32, HEAPF32, HEAPU8, ops >> 2, count, strings);
});
EM_JS(float, tu_canvas_measure, (const char* text, int bold), {
    return TierupWeb.measure(UTF8ToString(text), bold);
});
// clang-format on

namespace tu::web {
namespace {

// The stream carries no operand counts, so a reader must know from each op how many words follow
// it: changing these values or an op's word order changes the format that the page's replay reads.
enum Op : uint32_t { Clear = 0, Rect, RoundRect, StrokeRoundRect, Circle, Line, Text, Clip, Unclip };

// A NaN would pass through the clamp, so non-finite values become 0 first. Halves round away from
// zero: 0.5 gives 127.5, stored as 128.
uint32_t channel(float v) { return uint32_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f) * 255)); }

bool finite(std::initializer_list<float> vs) {
    for (float v : vs)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

uint32_t WebCanvas::pack(draw::Color c) {
    // Red takes the top byte and alpha the lowest, so opaque red packs to 0xFF0000FF.
    return channel(c.r) << 24 | channel(c.g) << 16 | channel(c.b) << 8 | channel(c.a);
}

void WebCanvas::f(float v) {
    uint32_t bits;
    // Copies the bit pattern, not the number: 1.0f is stored as 0x3F800000, which the page reads
    // back through its float view of the same memory.
    std::memcpy(&bits, &v, sizeof bits);
    ops_.push_back(bits);
}

void WebCanvas::beginFrame(int w, int h) {
    width_ = std::max(1, w);
    height_ = std::max(1, h);
    ops_.clear();
    strings_.clear();
    clipDepth_ = 0;
}

void WebCanvas::present() {
    while (clipDepth_ > 0) popClip();  // a frame always ends with every clip closed
    // The count is in words, not ops. The arena goes without a length because each Text op holds
    // its own offset and size.
    tu_canvas_replay(ops_.data(), int(ops_.size()), strings_.data());
}

void WebCanvas::size(int& w, int& h) const {
    w = width_;
    h = height_;
}

void WebCanvas::clear(draw::Color c) {
    u(Clear);
    u(pack(c));
}

void WebCanvas::fillRect(float x, float y, float w, float h, draw::Color c) {
    // Writing the alpha test as !(a > 0) also drops a NaN alpha, which a <= 0 would let through.
    if (!finite({x, y, w, h}) || !(c.a > 0)) return;
    // The pixels whose centres lie inside: columns ceil(x - 0.5) .. ceil(x + w - 0.5) - 1, rows alike.
    float x0 = std::ceil(x - 0.5f), x1 = std::ceil(x + w - 0.5f);
    // For x = 0.4 and w = 1 the edges become 0 and 1, filling column 0; a neighbour starting at
    // 1.4 begins at column 1, so the two meet exactly.
    float y0 = std::ceil(y - 0.5f), y1 = std::ceil(y + h - 0.5f);
    // A sliver that covers no pixel centre vanishes: x = 0.6 with w = 0.3 gives 1 for both edges.
    // Negative sizes end here too.
    if (x1 <= x0 || y1 <= y0) return;
    u(Rect);
    f(x0);
    f(y0);
    f(x1 - x0);
    f(y1 - y0);
    u(pack(c));
}

void WebCanvas::fillRoundRect(float x, float y, float w, float h, float radius, draw::Color c) {
    if (!finite({x, y, w, h, radius}) || w <= 0 || h <= 0 || !(c.a > 0)) return;
    u(RoundRect);
    f(x);
    f(y);
    f(w);
    f(h);
    f(std::max(0.f, radius));
    u(pack(c));
}

void WebCanvas::strokeRoundRect(float x, float y, float w, float h, float radius, float width, draw::Color c) {
    if (!finite({x, y, w, h, radius, width}) || w <= 0 || h <= 0 || width <= 0 || !(c.a > 0)) return;
    u(StrokeRoundRect);
    f(x);
    f(y);
    f(w);
    f(h);
    f(std::max(0.f, radius));
    f(width);
    u(pack(c));
}

void WebCanvas::fillCircle(float cx, float cy, float r, draw::Color c) {
    if (!finite({cx, cy, r}) || r <= 0 || !(c.a > 0)) return;
    u(Circle);
    f(cx);
    f(cy);
    f(r);
    u(pack(c));
}

void WebCanvas::line(float x1, float y1, float x2, float y2, float width, draw::Color c) {
    if (!finite({x1, y1, x2, y2, width}) || width <= 0 || !(c.a > 0)) return;
    u(Line);
    f(x1);
    f(y1);
    f(x2);
    f(y2);
    f(width);
    u(pack(c));
}

void WebCanvas::text(const std::string& utf8, float x, float cy, float px, draw::Color c, draw::Align align,
                     bool bold) {
    if (utf8.empty() || !finite({x, cy, px}) || px <= 0 || !(c.a > 0)) return;
    u(Text);
    // The offset must be taken before the text is appended. Both numbers count bytes, not
    // characters.
    u(uint32_t(strings_.size()));
    u(uint32_t(utf8.size()));
    strings_ += utf8;
    f(x);
    f(cy);
    f(px);
    u(pack(c));
    u(uint32_t(align));
    u(bold ? 1 : 0);
}

float WebCanvas::textWidth(const std::string& utf8, float px, bool bold) {
    if (utf8.empty() || !(px > 0)) return 0;
    auto& cache = widths_[bold ? 1 : 0];
    auto it = cache.find(utf8);
    if (it == cache.end()) {
        // Each weight has its own map and limit, and a full one is emptied whole, so texts still
        // in use are measured again.
        if (cache.size() >= kWidthCacheCapacity) cache.clear();  // texts that change (scores) come and go
        it = cache.emplace(utf8, tu_canvas_measure(utf8.c_str(), bold ? 1 : 0)).first;
    }
    // A cached width of 50 at 100 px gives 12 at 24 px, so one measurement serves every size.
    return it->second * px / 100;
}

void WebCanvas::pushClip(float x, float y, float w, float h) {
    if (!finite({x, y, w, h})) {
        // Returning early here would leave the caller's popClip() to close an outer clip instead.
        x = y = w = h = 0;  // an unreadable clip shows nothing, and is still popped in pairs
    }
    ++clipDepth_;
    u(Clip);
    f(x);
    f(y);
    f(std::max(0.f, w));
    f(std::max(0.f, h));
}

void WebCanvas::popClip() {
    // An unmatched pop records nothing, so the stream never holds an Unclip without its Clip.
    if (clipDepth_ == 0) return;
    --clipDepth_;
    u(Unclip);
}

}  // namespace tu::web
