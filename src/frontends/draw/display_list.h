// A frame as a list of drawing calls, and the damage between two frames: what a front end must redraw.
//
// Model. A front end draws each frame in two halves. First the SceneDrawer draws into a DisplayList, which
// rasterises nothing: it keeps every call with the pixel rectangle the call can touch (its bounds cut to
// the clip in force). Then a DamageTracker compares that list with the frame before, tile by tile (kTile
// pixels square): every tile keeps a hash of the calls that reach it, in order, with their parameters and
// clips, so a call that moved, changed colour, appeared or vanished marks the tiles it reached before and
// after. The tracker answers with a few rectangles (output pixels) that hold every changed tile; an empty
// answer means the frame looks exactly like the one on screen and need not be drawn or presented.
// DisplayList::replay then draws the calls that reach one rectangle onto the real canvas, clipped to it.
//
// The real canvas must keep its pixels between frames (the desktop's software window surface, the web's
// 2D canvas do); where it cannot, invalidate() the tracker each frame and the answer is the whole output.
// Text is measured, never drawn, through the canvas given to the list (the real one, so the measures are
// its own). Drawing through a DisplayList gives the same pixels as drawing straight onto the canvas.
//
//     list.begin(realCanvas);
//     drawer.draw(list, &overlay);
//     for (const draw::Rect& r : tracker.update(list))
//         list.replay(realCanvas, r);
//     present(rects);
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontends/draw/canvas.h"

namespace tu::draw {

/// A rectangle of output pixels: x in [x0, x1), y in [y0, y1).
struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int area() const { return empty() ? 0 : (x1 - x0) * (y1 - y0); }
};

class DisplayList final : public Canvas {
public:
    /// Starts an empty frame whose size and text measures come from `measure`.
    void begin(Canvas& measure);
    /// Draws every recorded call that reaches `area` onto `target`, clipped to `area`.
    void replay(Canvas& target, const Rect& area) const;

    struct Call {
        enum Op : uint8_t {
            Clear,
            FillRect,
            FillRoundRect,
            StrokeRoundRect,
            FillCircle,
            Line,
            Text,
            Polygon,
            PushClip,
            PopClip
        } op;
        bool bold = false;
        Align align = Align::Left;
        float f[6] = {};  // the call's numbers, in the order of its parameters
        Color color;
        std::string text;     // Text only
        uint32_t points = 0;  // Polygon: index of its first point in points_, f[0] = count
        Rect bounds;          // pixels the call may touch, cut to the clip (empty for clips)
        Rect clip;            // the clip in force (whole output when none)
        uint64_t hash = 0;    // of op, numbers, colour, text and clip
    };
    const std::vector<Call>& calls() const { return calls_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void size(int& w, int& h) const override {
        w = width_;
        h = height_;
    }
    void clear(Color c) override;
    void fillRect(float x, float y, float w, float h, Color c) override;
    void fillRoundRect(float x, float y, float w, float h, float radius, Color c) override;
    void strokeRoundRect(float x, float y, float w, float h, float radius, float width, Color c) override;
    void fillCircle(float cx, float cy, float r, Color c) override;
    void line(float x1, float y1, float x2, float y2, float width, Color c) override;
    void text(const std::string& utf8, float x, float cy, float px, Color c, Align align, bool bold) override;
    float textWidth(const std::string& utf8, float px, bool bold) override;
    void pushClip(float x, float y, float w, float h) override;
    void popClip() override;
    void fillPolygon(const std::vector<Vec2>& pts, Color c) override;

private:
    Call& add(Call::Op op, std::initializer_list<float> f, Color c, float x0, float y0, float x1, float y1);
    void finish(Call& call);

    Canvas* measure_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<Call> calls_;
    std::vector<Vec2> points_;
    std::vector<Rect> clips_;                        // effective clip of each push
    std::unordered_map<std::string, float> widths_;  // text measures by size, weight and text
    std::string key_;                                // scratch key of widths_
};

class DamageTracker {
public:
    static constexpr int kTile = 32;             // pixels
    static constexpr int kMaxRects = 24;         // more changed areas than this are drawn as their bounding box
    static constexpr int kMergeSlack = 96 * 96;  // pixels two areas may add by being drawn as one

    /// The rectangles of `list`'s output that differ from the list given last time; all of it the first
    /// time, after invalidate() and when the output size changed. Empty when nothing changed.
    const std::vector<Rect>& update(const DisplayList& list);
    /// The next update answers the whole output (the picture on screen was lost or is unknown).
    void invalidate() { valid_ = false; }

private:
    bool hashTiles(const DisplayList& list);
    void collectRects();
    void mergeNear();

    bool valid_ = false;
    int cols_ = 0, rows_ = 0, width_ = 0, height_ = 0;
    std::vector<uint64_t> shown_, next_;
    std::vector<uint8_t> changed_;
    std::vector<Rect> rects_;
};

}  // namespace tu::draw
