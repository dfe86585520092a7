// SDL2 renderer canvas: span-filled shapes, cached SDL_ttf text, a clip stack.
#include "frontends/desktop/sdl_canvas.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "frontends/desktop/font_lookup.h"

namespace tu::desktop {
namespace {

// Up to two half-open x intervals [x0, x1) that a shape covers on one pixel row.
struct RowCover {
    int count = 0;
    float x0[2] = {0, 0}, x1[2] = {0, 0};
    void add(float a, float b) {
        if (count < 2 && b > a) {
            x0[count] = a;
            x1[count] = b;
            ++count;
        }
    }
};

// Row of a rounded rectangle at height yc (a pixel centre); radius already clamped to half the short side.
void roundRectRow(float x, float y, float w, float h, float r, float yc, float* left, float* right, bool* hit) {
    *hit = false;
    if (!(yc >= y && yc < y + h)) return;
    float d = 0;
    if (yc < y + r)
        d = y + r - yc;
    else if (yc > y + h - r)
        d = yc - (y + h - r);
    float inset = r - std::sqrt(std::max(0.0f, r * r - d * d));
    *left = x + inset;
    *right = x + w - inset;
    *hit = *right > *left;
}

float clampRadius(float r, float w, float h) { return std::clamp(r, 0.0f, std::min(w, h) * 0.5f); }

bool finite(std::initializer_list<float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

Uint8 channel(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<Uint8>(std::lround(v * 255.0f));
}

// Integer pixel edge that the pixel-centre rule gives for a float edge.
int pixelEdge(float v) { return static_cast<int>(std::ceil(v - 0.5f)); }

constexpr int kCalibrationPoints = 100;
constexpr std::size_t kMaxOpenFaces = 48;

}  // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer) : renderer_(renderer) {
    assert(renderer_);
    ttfReady_ = TTF_Init() == 0;
    if (!ttfReady_) {
        std::fprintf(stderr, "canvas: SDL_ttf did not start (%s); text is not drawn\n", TTF_GetError());
        warnedNoFont_ = true;
    }
}

SdlCanvas::~SdlCanvas() {
    for (CachedText& t : textLru_) SDL_DestroyTexture(t.texture);
    for (auto& [key, f] : faces_) TTF_CloseFont(f.font);
    if (ttfReady_) TTF_Quit();
}

void SdlCanvas::size(int& w, int& h) const {
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) w = h = 0;
}

// An opaque colour is written, not blended: the same pixels, and the software renderer fills them with a
// plain store instead of a per-pixel blend.
void SdlCanvas::setColor(draw::Color c) {
    SDL_SetRenderDrawBlendMode(renderer_, channel(c.a) == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
}

void SdlCanvas::clear(draw::Color c) {
    SDL_SetRenderDrawColor(renderer_, channel(c.r), channel(c.g), channel(c.b), channel(c.a));
    SDL_RenderClear(renderer_);
}

void SdlCanvas::beginSpans() {
    spans_.clear();
    for (Run& r : runs_) r = Run{};
}

// A span that continues the one of the same slot on the row above with the same columns makes that one a
// row taller: a rectangle's straight part goes to the renderer as one rectangle, not one per pixel row,
// with the same pixels.
void SdlCanvas::addSpan(int slot, int row, int c0, int c1, float sx, float sy) {
    if (c1 <= c0) return;
    Run* run = slot < int(std::size(runs_)) ? &runs_[slot] : nullptr;
    if (run && run->index >= 0 && run->row == row - 1 && run->c0 == c0 && run->c1 == c1) {
        spans_[size_t(run->index)].h += 1.0f / sy;
        run->row = row;
        return;
    }
    spans_.push_back(
        {static_cast<float>(c0) / sx, static_cast<float>(row) / sy, static_cast<float>(c1 - c0) / sx, 1.0f / sy});
    if (run) *run = Run{int(spans_.size()) - 1, row, c0, c1};
}

// Walks the device pixel rows between top and bottom (limited to the clip or the output), asks `cover` for
// the intervals at each row centre and sends all resulting spans in one batch. Spans are laid out in device
// pixels and converted back through the render scale, so they tile without gaps at any scale.
template <class Cover>
void SdlCanvas::fillRows(float top, float bottom, draw::Color c, Cover cover) {
    if (clippedAway() || !(c.a > 0)) return;
    float sx = 1, sy = 1;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    if (!(sx > 0) || !(sy > 0)) return;
    int w = 0, h = 0;
    size(w, h);
    float limitTop = 0, limitBottom = static_cast<float>(h) / sy;
    float limitLeft = 0, limitRight = static_cast<float>(w) / sx;
    if (!clips_.empty()) {
        limitTop = static_cast<float>(clips_.back().y);
        limitBottom = static_cast<float>(clips_.back().y + clips_.back().h);
        limitLeft = static_cast<float>(clips_.back().x);
        limitRight = static_cast<float>(clips_.back().x + clips_.back().w);
    }
    top = std::max(top, limitTop);
    bottom = std::min(bottom, limitBottom);
    if (!(bottom > top)) return;
    beginSpans();
    int rowEnd = static_cast<int>(std::ceil(bottom * sy));
    for (int row = static_cast<int>(std::floor(top * sy)); row < rowEnd; ++row) {
        RowCover rc = cover((static_cast<float>(row) + 0.5f) / sy);
        for (int i = 0; i < rc.count; ++i) {
            // Spans are cut to the clip here, so the renderer gets no work for pixels it would drop.
            int c0 = pixelEdge(std::max(rc.x0[i], limitLeft) * sx), c1 = pixelEdge(std::min(rc.x1[i], limitRight) * sx);
            addSpan(i, row, c0, c1, sx, sy);
        }
    }
    if (spans_.empty()) return;
    setColor(c);
    SDL_RenderFillRectsF(renderer_, spans_.data(), static_cast<int>(spans_.size()));
}

void SdlCanvas::fillRect(float x, float y, float w, float h, draw::Color c) {
    if (!finite({x, y, w, h}) || !(w > 0) || !(h > 0)) return;
    fillRows(y, y + h, c, [&](float yc) {
        RowCover rc;
        if (yc >= y && yc < y + h) rc.add(x, x + w);
        return rc;
    });
}

void SdlCanvas::fillRoundRect(float x, float y, float w, float h, float radius, draw::Color c) {
    if (!finite({x, y, w, h, radius}) || !(w > 0) || !(h > 0)) return;
    float r = clampRadius(radius, w, h);
    fillRows(y, y + h, c, [&](float yc) {
        RowCover rc;
        float l = 0, rt = 0;
        bool hit = false;
        roundRectRow(x, y, w, h, r, yc, &l, &rt, &hit);
        if (hit) rc.add(l, rt);
        return rc;
    });
}

// The stroke is centred on the rectangle's edge: the outer outline grows by half the width (its corners by
// as much), the inner one shrinks by it, and each row covers what lies between them.
void SdlCanvas::strokeRoundRect(float x, float y, float w, float h, float radius, float width, draw::Color c) {
    if (!finite({x, y, w, h, radius, width}) || !(width > 0) || w < 0 || h < 0) return;
    float half = width * 0.5f;
    float r = clampRadius(radius, w, h);
    float ox = x - half, oy = y - half, ow = w + width, oh = h + width, orad = clampRadius(r + half, ow, oh);
    float ix = x + half, iy = y + half, iw = w - width, ih = h - width, irad = std::max(0.0f, r - half);
    bool hollow = iw > 0 && ih > 0;
    if (hollow) irad = clampRadius(irad, iw, ih);
    fillRows(oy, oy + oh, c, [&](float yc) {
        RowCover rc;
        float ol = 0, orr = 0, il = 0, ir = 0;
        bool outerHit = false, innerHit = false;
        roundRectRow(ox, oy, ow, oh, orad, yc, &ol, &orr, &outerHit);
        if (!outerHit) return rc;
        if (hollow) roundRectRow(ix, iy, iw, ih, irad, yc, &il, &ir, &innerHit);
        if (innerHit) {
            rc.add(ol, il);
            rc.add(ir, orr);
        } else {
            rc.add(ol, orr);
        }
        return rc;
    });
}

// A polygon's rows batched like the other shapes: every span of every row (within the clip) in one call.
void SdlCanvas::fillPolygon(const std::vector<Vec2>& pts, draw::Color c) {
    if (pts.size() < 3 || clippedAway() || !(c.a > 0)) return;
    float top = pts[0].y, bottom = pts[0].y;
    for (const Vec2& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    if (!finite({top, bottom}) || bottom - top > 1e5f) return;
    float sx = 1, sy = 1;
    SDL_RenderGetScale(renderer_, &sx, &sy);
    if (!(sx > 0) || !(sy > 0)) return;
    int w = 0, h = 0;
    size(w, h);
    SDL_Rect lim{0, 0, int(float(w) / sx), int(float(h) / sy)};
    if (!clips_.empty()) lim = clips_.back();
    top = std::max(top, float(lim.y));
    bottom = std::min(bottom, float(lim.y + lim.h));
    if (!(bottom > top)) return;
    beginSpans();
    int rowEnd = static_cast<int>(std::ceil(bottom * sy));
    for (int row = static_cast<int>(std::floor(top * sy)); row < rowEnd; ++row) {
        draw::polygonRow(pts, (static_cast<float>(row) + 0.5f) / sy, xs_);
        for (size_t i = 0; i + 1 < xs_.size(); i += 2) {
            int c0 = pixelEdge(std::max(xs_[i], float(lim.x)) * sx);
            int c1 = pixelEdge(std::min(xs_[i + 1], float(lim.x + lim.w)) * sx);
            addSpan(i, row, c0, c1, sx, sy);
        }
    }
    if (spans_.empty()) return;
    setColor(c);
    SDL_RenderFillRectsF(renderer_, spans_.data(), static_cast<int>(spans_.size()));
}

void SdlCanvas::fillCircle(float cx, float cy, float r, draw::Color c) {
    if (!finite({cx, cy, r}) || !(r > 0)) return;
    fillRoundRect(cx - r, cy - r, 2 * r, 2 * r, r, c);
}

// A line is the rectangle of the given width around the segment (flat ends, like a butt-capped stroke).
void SdlCanvas::line(float x1, float y1, float x2, float y2, float width, draw::Color c) {
    if (!finite({x1, y1, x2, y2, width}) || !(width > 0)) return;
    float dx = x2 - x1, dy = y2 - y1;
    float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0)) return;
    float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    const float px[4] = {x1 + nx, x2 + nx, x2 - nx, x1 - nx};
    const float py[4] = {y1 + ny, y2 + ny, y2 - ny, y1 - ny};
    float top = *std::min_element(py, py + 4), bottom = *std::max_element(py, py + 4);
    fillRows(top, bottom, c, [&](float yc) {
        RowCover rc;
        float lo = 0, hi = 0;
        int crossings = 0;
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) % 4;
            float ya = py[i], yb = py[j];
            if (!((ya <= yc && yc < yb) || (yb <= yc && yc < ya))) continue;
            float xc = px[i] + (yc - ya) * (px[j] - px[i]) / (yb - ya);
            lo = crossings ? std::min(lo, xc) : xc;
            hi = crossings ? std::max(hi, xc) : xc;
            ++crossings;
        }
        if (crossings >= 2) rc.add(lo, hi);
        return rc;
    });
}

SdlCanvas::Family* SdlCanvas::family(bool bold) {
    Family& f = families_[bold ? 1 : 0];
    if (f.looked) return f.usable ? &f : nullptr;
    f.looked = true;
    if (!ttfReady_) return nullptr;
    f.path = findFontPath(bold);
    // The band (cap top to descender bottom) is measured once at a large size; every other size scales it.
    TTF_Font* probe = f.path.empty() ? nullptr : TTF_OpenFont(f.path.c_str(), kCalibrationPoints);
    if (probe) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        float cap = static_cast<float>(TTF_FontAscent(probe)) * 0.7f;  // if 'H' is missing, a typical cap
        if (TTF_GlyphMetrics32(probe, 'H', &minx, &maxx, &miny, &maxy, &advance) == 0 && maxy > 0)
            cap = static_cast<float>(maxy);
        float band = cap + static_cast<float>(std::abs(TTF_FontDescent(probe)));
        TTF_CloseFont(probe);
        if (band > 0) {
            f.bandPerPoint = band / kCalibrationPoints;
            f.usable = true;
        }
    }
    if (!f.usable && !warnedNoFont_) {
        warnedNoFont_ = true;
        std::fprintf(stderr, "canvas: no usable font found%s%s; text is not drawn\n", f.path.empty() ? "" : " at ",
                     f.path.c_str());
    }
    return f.usable ? &f : nullptr;
}

const SdlCanvas::Face* SdlCanvas::face(bool bold, float px, int* points) {
    if (!std::isfinite(px) || !(px > 0)) return nullptr;
    Family* fam = family(bold);
    if (!fam) return nullptr;
    float wanted = std::min(px / fam->bandPerPoint, 4096.0f);
    *points = std::max(1, static_cast<int>(std::lround(wanted)));
    int key = *points * 2 + (bold ? 1 : 0);
    auto found = faces_.find(key);
    if (found != faces_.end()) return &found->second;
    // Animated sizes could open faces without end; rendered strings outlive their face, so dropping them all
    // now and then is safe.
    if (faces_.size() >= kMaxOpenFaces) {
        for (auto& [k, f] : faces_) TTF_CloseFont(f.font);
        faces_.clear();
    }
    TTF_Font* font = TTF_OpenFont(fam->path.c_str(), *points);
    if (!font) return nullptr;
    Face f;
    f.font = font;
    f.ascent = static_cast<float>(TTF_FontAscent(font));
    f.descent = static_cast<float>(std::abs(TTF_FontDescent(font)));
    f.capHeight = fam->bandPerPoint * static_cast<float>(*points) - f.descent;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(font, 'H', &minx, &maxx, &miny, &maxy, &advance) == 0 && maxy > 0)
        f.capHeight = static_cast<float>(maxy);
    return &faces_.emplace(key, f).first->second;
}

const SdlCanvas::CachedText* SdlCanvas::textTexture(const std::string& utf8, bool bold, int points, TTF_Font* font) {
    std::string key = std::to_string(points) + (bold ? 'B' : 'R') + '|' + utf8;
    auto found = textIndex_.find(key);
    if (found != textIndex_.end()) {
        textLru_.splice(textLru_.begin(), textLru_, found->second);
        return &textLru_.front();
    }
    // Rendered in white; the draw colour is applied by modulation, so one texture serves every colour.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    int w = surface->w, h = surface->h;
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    if (textLru_.size() >= kTextCacheCapacity) {
        SDL_DestroyTexture(textLru_.back().texture);
        textIndex_.erase(textLru_.back().key);
        textLru_.pop_back();
    }
    textLru_.push_front(CachedText{key, texture, w, h});
    textIndex_.emplace(std::move(key), textLru_.begin());
    return &textLru_.front();
}

void SdlCanvas::text(const std::string& utf8, float x, float cy, float px, draw::Color c, draw::Align align,
                     bool bold) {
    if (utf8.empty() || clippedAway() || !(c.a > 0) || !finite({x, cy})) return;
    int points = 0;
    const Face* f = face(bold, px, &points);
    if (!f) return;
    const CachedText* t = textTexture(utf8, bold, points, f->font);
    if (!t) return;
    float left = x;
    if (align == draw::Align::Center) left = x - static_cast<float>(t->w) * 0.5f;
    if (align == draw::Align::Right) left = x - static_cast<float>(t->w);
    // The texture's baseline sits `ascent` below its top; the band's middle is (cap - descent) / 2 above it.
    float baseline = cy + (f->capHeight - f->descent) * 0.5f;
    SDL_FRect dst{std::round(left), std::round(baseline - f->ascent), static_cast<float>(t->w),
                  static_cast<float>(t->h)};
    SDL_SetTextureColorMod(t->texture, channel(c.r), channel(c.g), channel(c.b));
    SDL_SetTextureAlphaMod(t->texture, channel(c.a));
    SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
}

float SdlCanvas::textWidth(const std::string& utf8, float px, bool bold) {
    if (utf8.empty()) return 0;
    int points = 0;
    const Face* f = face(bold, px, &points);
    if (!f) return 0;
    std::string key = std::to_string(points) + (bold ? 'B' : 'R') + '|' + utf8;
    auto found = textIndex_.find(key);
    if (found != textIndex_.end()) return static_cast<float>(found->second->w);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f->font, utf8.c_str(), &w, &h) != 0) return 0;
    return static_cast<float>(w);
}

// Clip edges follow the same pixel-centre rule as the shapes, so a clip and a rectangle with the same
// coordinates cover the same pixels.
void SdlCanvas::pushClip(float x, float y, float w, float h) {
    SDL_Rect r{0, 0, 0, 0};
    if (finite({x, y, w, h}) && w > 0 && h > 0) {
        auto edge = [](float v) { return pixelEdge(std::clamp(v, -1.0e8f, 1.0e8f)); };
        int x0 = edge(x), y0 = edge(y), x1 = edge(x + w), y1 = edge(y + h);
        r = SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
    if (!clips_.empty()) {
        SDL_Rect both{0, 0, 0, 0};
        if (!SDL_IntersectRect(&clips_.back(), &r, &both)) both = SDL_Rect{0, 0, 0, 0};
        r = both;
    }
    clips_.push_back(r);
    SDL_RenderSetClipRect(renderer_, &r);
}

void SdlCanvas::popClip() {
    assert(!clips_.empty() && "popClip without pushClip");
    if (clips_.empty()) return;
    clips_.pop_back();
    SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back());
}

}  // namespace tu::desktop
