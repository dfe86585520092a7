// Abstract 2D drawing surface shared by the desktop (SDL2) and web (Canvas 2D) front ends.
//
// Coordinates are output pixels as floats: origin at the top-left corner, x to the right, y down. Shapes cover
// the pixels whose centres fall inside them; strokes are centred on the shape's edge. Colours are straight
// (not premultiplied) RGBA in 0..1 and blend over what is already drawn. Text size `px` is the height of the
// band from the top of a capital letter to the bottom of a descender, and that band is centred on `cy`, so
// the same call lays text out alike on every back end. A back end without a usable font draws no text and
// measures every string as 0 wide; it never fails a frame for it.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"

namespace tu::draw {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};  // 0..1
enum class Align { Left, Center, Right };

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void size(int& w, int& h) const = 0;  // output size in pixels
    virtual void clear(Color c) = 0;
    virtual void fillRect(float x, float y, float w, float h, Color c) = 0;
    virtual void fillRoundRect(float x, float y, float w, float h, float radius, Color c) = 0;
    virtual void strokeRoundRect(float x, float y, float w, float h, float radius, float width, Color c) = 0;
    virtual void fillCircle(float cx, float cy, float r, Color c) = 0;
    virtual void line(float x1, float y1, float x2, float y2, float width, Color c) = 0;
    // Text centred vertically on cy; horizontally per align relative to x. px = cap-to-descender height in pixels.
    virtual void text(const std::string& utf8, float x, float cy, float px, Color c, Align align, bool bold) = 0;
    virtual float textWidth(const std::string& utf8, float px, bool bold) = 0;
    virtual void pushClip(float x, float y, float w, float h) = 0;  // nested clips intersect
    virtual void popClip() = 0;
    /// A polygon by pixel rows (even-odd rule, pixel centres), one span per crossing pair, so a translucent
    /// polygon never covers a pixel twice. The default sends the spans through fillRect.
    virtual void fillPolygon(const std::vector<Vec2>& pts, Color c);
};

/// The x of every polygon edge crossing the row at height yc, sorted: spans are [xs[0], xs[1]), [xs[2], xs[3])...
void polygonRow(const std::vector<Vec2>& pts, float yc, std::vector<float>& xs);

}  // namespace tu::draw
