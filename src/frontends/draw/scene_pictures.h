// The scene drawer's pictures: block tiles, named icons, the join line, and the polygon fill they are made
// of.
//
// Everything here draws in output pixels onto a Canvas. A picture fills a Box (its centre, size and turn in
// pixels); colours are multiplied by a tint, so white leaves a picture's own colours as they are.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "frontends/draw/canvas.h"
#include "platform/math.h"

namespace tu::draw {

class SceneDrawer;

constexpr float kPi = 3.14159265f;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kInk{0.11f, 0.11f, 0.14f, 1};  // dark details of icons and overlay texts
constexpr Color kGold{1.f, 0.78f, 0.24f, 1};

/// Text sizes in pixels snap to a type scale with steps 12 % apart (rounding to the nearest step, or down
/// when the text must fit), so a screen's texts share a few font sizes instead of each opening its own.
float typeSize(float px, bool down = false);

inline Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
inline Color rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

// An object's rectangle on screen: centre and size in pixels, rotation in degrees counter-clockwise, and
// the pixels of one world unit.
struct Box {
    float cx = 0, cy = 0, w = 0, h = 0, rot = 0, unit = 1;
    float x0() const { return cx - w / 2; }
    float y0() const { return cy - h / 2; }
    float side() const { return std::min(w, h); }
    Box scaled(float k) const {
        Box b = *this;
        b.w *= k;
        b.h *= k;
        return b;
    }
};

/// Canvas::fillPolygon for polygons of three or more points with a visible colour.
void fillPolygon(Canvas& c, const std::vector<Vec2>& pts, Color col);

// Draws in a box's own coordinates: (u, v) in [-0.5, 0.5] across it, v up, turned with the box. Lengths in
// units of the box's shorter side. Every colour is multiplied by the tint.
struct Pen {
    Canvas& c;
    Box b;
    Color tint;

    Vec2 at(float u, float v) const;
    float len(float l) const { return l * b.side(); }
    void poly(std::initializer_list<Vec2> uv, Color col) const;
    void polyPts(const std::vector<Vec2>& uv, Color col) const;
    void disc(float u, float v, float r, Color col) const;
    void ring(float u, float v, float r, float width, Color col) const;
    void bar(float u1, float v1, float u2, float v2, float width, Color col) const;
    void stroke(float u1, float v1, float u2, float v2, float width, Color col) const;  // round ends
    void arc(float u, float v, float r, float fromDeg, float toDeg, float width, Color col) const;
    void rect(float u0, float v0, float u1, float v1, Color col) const;
    void text(const std::string& s, float u, float v, float size, Color col) const;
};

/// A block tile: tier `picture` (0..19) with its number, or the star block (20). Tiles fill 92 % of the box.
void drawTile(Canvas& c, SceneDrawer& d, const Box& box, int picture, Color tint);
/// A picture by index: 0..19 tiers, 20 the star block, from 100 the named icons (tu::spriteName); `param` is
/// the animation phase of pictures that have one (the scissors' opening, 0 closed .. 1 open).
void drawPicture(Canvas& c, SceneDrawer& d, const Box& box, int picture, Color tint, float param);

}  // namespace tu::draw
