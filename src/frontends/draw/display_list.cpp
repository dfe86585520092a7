// A frame as recorded drawing calls with their bounds; tile hashes between frames give the damaged areas.
#include "frontends/draw/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tu::draw {
namespace {

constexpr uint64_t kSeed = 1469598103934665603ull;

uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 1099511628211ull;
}

uint64_t mixFloat(uint64_t h, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return mix(h, bits);
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.empty() ? Rect{} : r;
}

bool overlaps(const Rect& a, const Rect& b) {
    return !a.empty() && !b.empty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// A pixel edge as the canvases place a clip edge (pixel centres), kept far from int overflow.
int clipEdge(float v) {
    if (!std::isfinite(v)) return v > 0 ? 1 << 28 : -(1 << 28);
    return int(std::ceil(std::clamp(v, -1.0e8f, 1.0e8f) - 0.5f));
}

// Conservative pixel bounds of a float box, one pixel wider on every side for rounding.
Rect around(float x0, float y0, float x1, float y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
    auto lo = [](float v) { return int(std::floor(std::clamp(v, -1.0e8f, 1.0e8f))) - 1; };
    auto hi = [](float v) { return int(std::ceil(std::clamp(v, -1.0e8f, 1.0e8f))) + 1; };
    return {lo(std::min(x0, x1)), lo(std::min(y0, y1)), hi(std::max(x0, x1)), hi(std::max(y0, y1))};
}

}  // namespace

void DisplayList::begin(Canvas& measure) {
    if (measure_ != &measure) widths_.clear();
    measure_ = &measure;
    measure.size(width_, height_);
    calls_.clear();
    points_.clear();
    clips_.clear();
}

DisplayList::Call& DisplayList::add(Call::Op op, std::initializer_list<float> f, Color c, float x0, float y0, float x1,
                                    float y1) {
    Call& call = calls_.emplace_back();
    call.op = op;
    size_t i = 0;
    for (float v : f)
        if (i < 6) call.f[i++] = v;
    call.color = c;
    call.bounds = around(x0, y0, x1, y1);
    return call;
}

// Cuts the call to the clip in force and hashes what decides its pixels.
void DisplayList::finish(Call& call) {
    call.clip = clips_.empty() ? Rect{0, 0, width_, height_} : clips_.back();
    call.bounds = intersect(call.bounds, call.clip);
    uint64_t h = mix(kSeed, call.op);
    for (float v : call.f) h = mixFloat(h, v);
    for (float v : {call.color.r, call.color.g, call.color.b, call.color.a}) h = mixFloat(h, v);
    h = mix(h, uint64_t(call.align) * 2 + (call.bold ? 1 : 0));
    for (unsigned char ch : call.text) h = mix(h, ch);
    if (call.op == Call::Polygon)
        for (uint32_t i = 0; i < uint32_t(call.f[0]); ++i) {
            h = mixFloat(h, points_[call.points + i].x);
            h = mixFloat(h, points_[call.points + i].y);
        }
    for (int v : {call.clip.x0, call.clip.y0, call.clip.x1, call.clip.y1}) h = mix(h, uint64_t(uint32_t(v)));
    call.hash = h;
}

void DisplayList::clear(Color c) {
    Call& call = add(Call::Clear, {}, c, 0, 0, float(width_), float(height_));
    call.clip = Rect{0, 0, width_, height_};  // a clear ignores the clip, as the canvases' clears do
    call.bounds = intersect(call.bounds, call.clip);
    call.hash =
        mix(mix(kSeed, Call::Clear), uint64_t(std::lround(c.r * 255)) << 24 | uint64_t(std::lround(c.g * 255)) << 16 |
                                         uint64_t(std::lround(c.b * 255)) << 8 | uint64_t(std::lround(c.a * 255)));
}

void DisplayList::fillRect(float x, float y, float w, float h, Color c) {
    if (!(c.a > 0) || !(w > 0) || !(h > 0)) return;
    finish(add(Call::FillRect, {x, y, w, h}, c, x, y, x + w, y + h));
}

void DisplayList::fillRoundRect(float x, float y, float w, float h, float radius, Color c) {
    if (!(c.a > 0) || !(w > 0) || !(h > 0)) return;
    finish(add(Call::FillRoundRect, {x, y, w, h, radius}, c, x, y, x + w, y + h));
}

void DisplayList::strokeRoundRect(float x, float y, float w, float h, float radius, float width, Color c) {
    if (!(c.a > 0) || !(width > 0)) return;
    float e = width / 2;
    finish(add(Call::StrokeRoundRect, {x, y, w, h, radius, width}, c, x - e, y - e, x + w + e, y + h + e));
}

void DisplayList::fillCircle(float cx, float cy, float r, Color c) {
    if (!(c.a > 0) || !(r > 0)) return;
    finish(add(Call::FillCircle, {cx, cy, r}, c, cx - r, cy - r, cx + r, cy + r));
}

void DisplayList::line(float x1, float y1, float x2, float y2, float width, Color c) {
    if (!(c.a > 0) || !(width > 0)) return;
    float e = width / 2;
    finish(add(Call::Line, {x1, y1, x2, y2, width}, c, std::min(x1, x2) - e, std::min(y1, y2) - e, std::max(x1, x2) + e,
               std::max(y1, y2) + e));
}

// A text's box: its measured width placed by the alignment, and a band well beyond the ascent and descent
// (the canvases place glyphs by their own metrics); a little room on the sides for overhanging glyphs.
void DisplayList::text(const std::string& utf8, float x, float cy, float px, Color c, Align align, bool bold) {
    if (utf8.empty() || !(c.a > 0) || !(px > 0)) return;
    float w = textWidth(utf8, px, bold);
    float left = align == Align::Left ? x : align == Align::Right ? x - w : x - w / 2;
    Call& call =
        add(Call::Text, {x, cy, px}, c, left - px * 0.5f, cy - px * 1.4f, left + w + px * 0.5f, cy + px * 1.4f);
    call.text = utf8;
    call.align = align;
    call.bold = bold;
    finish(call);
}

// A frame measures the same strings as the one before; the measures are kept while the canvas stays.
float DisplayList::textWidth(const std::string& utf8, float px, bool bold) {
    if (!measure_) return 0;
    key_.clear();
    key_.append(reinterpret_cast<const char*>(&px), sizeof px);
    key_ += bold ? 'B' : 'R';
    key_ += utf8;
    auto found = widths_.find(key_);
    if (found != widths_.end()) return found->second;
    if (widths_.size() >= 4096) widths_.clear();  // animated sizes must not grow it without end
    float w = measure_->textWidth(utf8, px, bold);
    widths_.emplace(key_, w);
    return w;
}

void DisplayList::pushClip(float x, float y, float w, float h) {
    Rect r{};
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)
        r = Rect{clipEdge(x), clipEdge(y), clipEdge(x + w), clipEdge(y + h)};
    r = intersect(r, clips_.empty() ? Rect{0, 0, width_, height_} : clips_.back());
    clips_.push_back(r);
    Call& call = add(Call::PushClip, {x, y, w, h}, {}, 0, 0, 0, 0);
    call.bounds = {};
    call.clip = r;
}

void DisplayList::popClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    Call& call = add(Call::PopClip, {}, {}, 0, 0, 0, 0);
    call.bounds = {};
}

void DisplayList::fillPolygon(const std::vector<Vec2>& pts, Color c) {
    if (pts.size() < 3 || !(c.a > 0)) return;
    float x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Vec2& p : pts) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Call& call = add(Call::Polygon, {float(pts.size())}, c, x0, y0, x1, y1);
    call.points = uint32_t(points_.size());
    points_.insert(points_.end(), pts.begin(), pts.end());
    finish(call);
}

void DisplayList::replay(Canvas& target, const Rect& area) const {
    if (area.empty()) return;
    target.pushClip(float(area.x0), float(area.y0), float(area.x1 - area.x0), float(area.y1 - area.y0));
    std::vector<Vec2> pts;
    int depth = 0;
    for (const Call& k : calls_) {
        if (k.op == Call::PushClip) {
            target.pushClip(k.f[0], k.f[1], k.f[2], k.f[3]);
            ++depth;
            continue;
        }
        if (k.op == Call::PopClip) {
            if (depth > 0) {
                target.popClip();
                --depth;
            }
            continue;
        }
        if (!overlaps(k.bounds, area)) continue;
        const float* f = k.f;
        switch (k.op) {
            case Call::Clear:  // within the area only: the rest of the picture on screen stays
                target.fillRect(float(area.x0), float(area.y0), float(area.x1 - area.x0), float(area.y1 - area.y0),
                                k.color);
                break;
            case Call::FillRect:
                target.fillRect(f[0], f[1], f[2], f[3], k.color);
                break;
            case Call::FillRoundRect:
                target.fillRoundRect(f[0], f[1], f[2], f[3], f[4], k.color);
                break;
            case Call::StrokeRoundRect:
                target.strokeRoundRect(f[0], f[1], f[2], f[3], f[4], f[5], k.color);
                break;
            case Call::FillCircle:
                target.fillCircle(f[0], f[1], f[2], k.color);
                break;
            case Call::Line:
                target.line(f[0], f[1], f[2], f[3], f[4], k.color);
                break;
            case Call::Text:
                target.text(k.text, f[0], f[1], f[2], k.color, k.align, k.bold);
                break;
            case Call::Polygon:
                pts.assign(points_.begin() + k.points, points_.begin() + k.points + uint32_t(f[0]));
                target.fillPolygon(pts, k.color);
                break;
            default:
                break;
        }
    }
    for (; depth > 0; --depth) target.popClip();
    target.popClip();
}

// Each rectangle costs the canvas a pass over the frame's calls, so two that lie close are drawn as one when
// their union adds at most kMergeSlack pixels to what they cover.
void DamageTracker::mergeNear() {
    auto unite = [](const Rect& a, const Rect& b) {
        return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    };
    for (bool merged = true; merged && rects_.size() > 1;) {
        merged = false;
        for (size_t i = 0; i < rects_.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects_.size() && !merged; ++j) {
                Rect u = unite(rects_[i], rects_[j]);
                if (u.area() <= rects_[i].area() + rects_[j].area() + kMergeSlack) {
                    rects_[i] = u;
                    rects_.erase(rects_.begin() + long(j));
                    merged = true;
                }
            }
    }
}

// Each tile's hash of the calls that reach it, in order; true when any tile differs from the frame shown.
bool DamageTracker::hashTiles(const DisplayList& list) {
    next_.assign(size_t(cols_) * size_t(rows_), kSeed);
    for (const DisplayList::Call& k : list.calls()) {
        Rect b = intersect(k.bounds, Rect{0, 0, width_, height_});
        if (b.empty()) continue;
        for (int ty = b.y0 / kTile; ty <= (b.y1 - 1) / kTile; ++ty)
            for (int tx = b.x0 / kTile; tx <= (b.x1 - 1) / kTile; ++tx) {
                uint64_t& t = next_[size_t(ty) * size_t(cols_) + size_t(tx)];
                t = mix(t, k.hash);
            }
    }
    changed_.assign(next_.size(), 0);
    bool any = false;
    for (size_t i = 0; i < next_.size(); ++i) {
        changed_[i] = !valid_ || shown_.size() != next_.size() || shown_[i] != next_[i];
        any = any || changed_[i];
    }
    shown_.swap(next_);
    valid_ = true;
    return any;
}

// Runs of changed tiles on each tile row; a run that continues one of the row above with the same columns
// grows that rectangle instead of starting another.
void DamageTracker::collectRects() {
    std::vector<size_t> open;  // indices in rects_ of the rectangles that reach the row above
    for (int ty = 0; ty < rows_; ++ty) {
        std::vector<size_t> reach;
        for (int tx = 0; tx < cols_;) {
            if (!changed_[size_t(ty) * size_t(cols_) + size_t(tx)]) {
                ++tx;
                continue;
            }
            int start = tx;
            while (tx < cols_ && changed_[size_t(ty) * size_t(cols_) + size_t(tx)]) ++tx;
            Rect r{start * kTile, ty * kTile, std::min(width_, tx * kTile), std::min(height_, (ty + 1) * kTile)};
            auto same = std::find_if(open.begin(), open.end(),
                                     [&](size_t i) { return rects_[i].x0 == r.x0 && rects_[i].x1 == r.x1; });
            if (same != open.end()) {
                rects_[*same].y1 = r.y1;
                reach.push_back(*same);
            } else {
                rects_.push_back(r);
                reach.push_back(rects_.size() - 1);
            }
        }
        open.swap(reach);
    }
}

const std::vector<Rect>& DamageTracker::update(const DisplayList& list) {
    int w = list.width(), h = list.height();
    rects_.clear();
    if (w <= 0 || h <= 0) return rects_;
    int cols = (w + kTile - 1) / kTile, rows = (h + kTile - 1) / kTile;
    if (cols != cols_ || rows != rows_ || w != width_ || h != height_) {
        cols_ = cols;
        rows_ = rows;
        width_ = w;
        height_ = h;
        valid_ = false;
    }
    if (!hashTiles(list)) return rects_;
    collectRects();
    mergeNear();
    if (rects_.size() > size_t(kMaxRects)) {
        Rect all = rects_.front();
        for (const Rect& r : rects_)
            all = Rect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1), std::max(all.y1, r.y1)};
        rects_.assign(1, all);
    }
    return rects_;
}

}  // namespace tu::draw
