// The scene drawer's pictures: polygon fill, the pen, block tiles and the named icons.
#include "frontends/draw/scene_pictures.h"

#include <cctype>
#include <cmath>

#include "frontends/draw/palette.h"
#include "frontends/draw/scene_drawer.h"
#include "platform/widgets.h"

namespace tu::draw {

// Turns a picture index or name into shapes on a Canvas, working in output pixels. drawPicture
// sends low indices to drawTile and looks the others up by name, ending in a join line, a sector,
// a cell or an icon. Icons are written in box units through Pen, which turns, scales and tints
// each shape before it reaches the canvas. Filled outlines end in Canvas::fillPolygon, which asks
// polygonRow for the crossings of each pixel row. Nothing is kept between calls, and later shapes
// cover earlier ones, so the order of calls within a picture matters.
float typeSize(float px, bool down) {
    constexpr float kBase = 10, kStep = 1.12f;
    // Written as a negation so that NaN also takes this exit; sizes of 4 pixels or less and
    // infinite ones come back unsnapped.
    if (!(px > 4) || !std::isfinite(px)) return px;
    float k = std::log(px / kBase) / std::log(kStep);
    // For 21 px, k is about 6.55: rounding gives step 7 (22.1 px), down gives step 6 (19.7 px).
    // The small addition keeps a size already on a step from falling a whole step through float
    // error.
    return kBase * std::pow(kStep, down ? std::floor(k + 1e-4f) : std::round(k));
}

void fillPolygon(Canvas& c, const std::vector<Vec2>& pts, Color col) {
    // The negated test also drops a NaN alpha, and a fully faded tint ends here before any row is
    // scanned.
    if (pts.size() < 3 || !(col.a > 0)) return;
    c.fillPolygon(pts, col);
}

void Canvas::fillPolygon(const std::vector<Vec2>& pts, Color col) {
    float top = pts.empty() ? 0 : pts[0].y, bottom = top;
    for (const Vec2& p : pts) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The height limit bounds the row loop below, which runs over the polygon's whole height and
    // not just the part on the canvas.
    if (pts.size() < 3 || !std::isfinite(top) || !std::isfinite(bottom) || bottom - top > 1e5f) return;
    std::vector<float> xs;
    // Each row is sampled at its centre: a polygon from y 2.3 to 4.6 visits rows 2, 3 and 4, at
    // 2.5, 3.5 and 4.5.
    for (int row = int(std::floor(top)); row < int(std::ceil(bottom)); ++row) {
        polygonRow(pts, float(row) + 0.5f, xs);
        // Sorted crossings pair up as entry and exit, so concave outlines such as the star fill
        // correctly. Where an outline crosses itself, doubly enclosed areas stay empty (even-odd
        // rule).
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i + 1] > xs[i]) fillRect(xs[i], float(row), xs[i + 1] - xs[i], 1, col);
    }
}

void polygonRow(const std::vector<Vec2>& pts, float yc, std::vector<float>& xs) {
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
        const Vec2& a = pts[i];
        const Vec2& b = pts[(i + 1) % pts.size()];
        // Half-open at the upper y, so a vertex exactly on the line isn't counted by both edges
        // passing through it and the crossings stay even. Horizontal edges never match, which also
        // keeps the division below from dividing by zero. The edge (0,0) to (10,4) at yc 1.5 gives
        // x 3.75.
        if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y))
            xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
}

Vec2 Pen::at(float u, float v) const {
    float r = b.rot * kPi / 180, cs = std::cos(r), sn = std::sin(r);
    // Both axes scale by the shorter side, so a picture in an oblong box stays centred and
    // undistorted.
    float x = u * b.side(), y = v * b.side();
    // The y term is subtracted because v points up while screen y points down. In a 100 x 60 box
    // centred on (200, 200) and turned 90 degrees, (0.5, 0) lands on (200, 170).
    return {b.cx + x * cs - y * sn, b.cy - (x * sn + y * cs)};
}

void Pen::poly(std::initializer_list<Vec2> uv, Color col) const {
    std::vector<Vec2> pts;
    for (const Vec2& p : uv) pts.push_back(at(p.x, p.y));
    fillPolygon(c, pts, mul(col, tint));
}

void Pen::polyPts(const std::vector<Vec2>& uv, Color col) const {
    std::vector<Vec2> pts;
    for (const Vec2& p : uv) pts.push_back(at(p.x, p.y));
    fillPolygon(c, pts, mul(col, tint));
}

void Pen::disc(float u, float v, float r, Color col) const {
    Vec2 p = at(u, v);
    c.fillCircle(p.x, p.y, len(r), mul(col, tint));
}

void Pen::ring(float u, float v, float r, float width, Color col) const {
    Vec2 p = at(u, v);
    float rr = len(r);
    // A square whose corner radius is half its side is a circle. The width is held to at least one
    // pixel so that rings survive in small boxes.
    c.strokeRoundRect(p.x - rr, p.y - rr, 2 * rr, 2 * rr, rr, std::max(1.f, len(width)), mul(col, tint));
}

void Pen::bar(float u1, float v1, float u2, float v2, float width, Color col) const {
    Vec2 a = at(u1, v1), e = at(u2, v2);
    c.line(a.x, a.y, e.x, e.y, std::max(1.f, len(width)), mul(col, tint));
}

void Pen::stroke(float u1, float v1, float u2, float v2, float width, Color col) const {
    bar(u1, v1, u2, v2, width, col);
    // The end discs carry the stroke half a width beyond each end point.
    disc(u1, v1, width / 2, col);
    disc(u2, v2, width / 2, col);
}

void Pen::arc(float u, float v, float r, float fromDeg, float toDeg, float width, Color col) const {
    const int steps = 10;
    // Ten straight bars stand in for the curve; -50 to 50 degrees makes 10 degrees a bar. Angles
    // run counter-clockwise from the u axis.
    for (int i = 0; i < steps; ++i) {
        float a0 = (fromDeg + (toDeg - fromDeg) * float(i) / steps) * kPi / 180;
        float a1 = (fromDeg + (toDeg - fromDeg) * float(i + 1) / steps) * kPi / 180;
        bar(u + r * std::cos(a0), v + r * std::sin(a0), u + r * std::cos(a1), v + r * std::sin(a1), width, col);
    }
}

void Pen::rect(float u0, float v0, float u1, float v1, Color col) const {
    poly({{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}, col);
}

void Pen::text(const std::string& s, float u, float v, float size, Color col) const {
    Vec2 p = at(u, v);
    // Only the anchor point turns with the box; no angle is passed on to the text call. The size
    // snaps to the type scale.
    c.text(s, p.x, p.y, typeSize(len(size)), mul(col, tint), Align::Center, true);
}

namespace {

// Points of a star (outer radius r, inner ri) centred on (u, v), the first point straight up.
std::vector<Vec2> starPoints(float u, float v, float r, float ri) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting at 90 degrees; even ones lie on the outer radius,
        // odd ones on the inner.
        float a = kPi / 2 + float(i) * kPi / 5;
        float rr = i % 2 ? ri : r;
        pts.push_back({u + rr * std::cos(a), v + rr * std::sin(a)});
    }
    return pts;
}

const Color kGoldDark = rgb(0.79f, 0.54f, 0.f);

void iconCoin(const Pen& p) {
    p.disc(0, 0, 0.46f, kGoldDark);
    p.disc(0, 0, 0.37f, kGold);
    p.bar(0, -0.19f, 0, 0.19f, 0.1f, kGoldDark);
    p.disc(-0.15f, 0.16f, 0.07f, rgb(1, 1, 1, 0.55f));
}

void iconBomb(const Pen& p) {
    // The fuse goes first: its lower end lies inside the body's disc, which covers it.
    p.bar(0.14f, 0.2f, 0.3f, 0.38f, 0.07f, rgb(0.55f, 0.42f, 0.24f));
    p.disc(0, -0.06f, 0.37f, rgb(0.17f, 0.17f, 0.22f));
    p.rect(0.06f, 0.2f, 0.24f, 0.32f, rgb(0.3f, 0.3f, 0.36f));
    p.disc(-0.13f, 0.05f, 0.08f, rgb(1, 1, 1, 0.35f));
    p.disc(0.33f, 0.41f, 0.09f, rgb(1, 0.6f, 0.11f));
    p.disc(0.33f, 0.41f, 0.045f, rgb(1, 0.95f, 0.7f));
}

void iconClock(const Pen& p) {
    p.disc(0, 0, 0.46f, rgb(0.2f, 0.6f, 0.86f));
    p.disc(0, 0, 0.38f, kWhite);
    p.bar(0, 0, 0, 0.27f, 0.07f, kInk);
    p.bar(0, 0, 0.19f, -0.05f, 0.07f, kInk);
    p.disc(0, 0, 0.06f, rgb(0.9f, 0.3f, 0.24f));
}

// open: 0 closed .. 1 wide open.
void iconScissors(const Pen& p, float open) {
    const Color blade = rgb(0.84f, 0.86f, 0.9f), handle = rgb(0.91f, 0.3f, 0.24f);
    // Each blade leans 5 degrees from upright when closed and 25 when wide open, so at 0.5 the two
    // are 30 degrees apart. Clamping keeps an overshooting phase within that range.
    float spread = (5 + 20 * std::clamp(open, 0.f, 1.f)) * kPi / 180;
    for (int side = -1; side <= 1; side += 2) {
        float a = side * spread;
        float tu = 0.46f * std::sin(a), tv = 0.04f + 0.46f * std::cos(a);
        // The normal to the blade's direction, half the blade's width long at the pivot; the
        // outline below narrows to a fifth of it at the tip.
        float nu = 0.055f * std::cos(a), nv = -0.055f * std::sin(a);
        p.poly(
            {{-nu, 0.04f - nv}, {nu, 0.04f + nv}, {tu + nu * 0.2f, tv + nv * 0.2f}, {tu - nu * 0.2f, tv - nv * 0.2f}},
            blade);
        // The handle sits on the side opposite its blade, so the two halves cross at the pivot.
        p.bar(0, 0.04f, -side * 0.16f, -0.2f, 0.07f, blade);
        p.ring(-side * 0.17f, -0.3f, 0.11f, 0.06f, handle);
    }
    p.disc(0, 0.04f, 0.04f, kInk);
}

void iconHand(const Pen& p) {
    const Color skin = rgb(1, 0.86f, 0.7f), edge = rgb(0.48f, 0.3f, 0.18f);
    // Fingertip at the top centre of the box; palm below.
    auto shape = [&](float grow, Color col) {
        p.stroke(0, 0.4f, 0, 0.0f, 0.17f + grow, col);
        p.stroke(0.13f, 0.08f, 0.13f, -0.08f, 0.15f + grow, col);
        p.stroke(0.25f, 0.05f, 0.25f, -0.1f, 0.14f + grow, col);
        p.stroke(-0.16f, -0.08f, -0.3f, 0.06f, 0.13f + grow, col);
        p.poly({{-0.2f - grow / 2, -0.06f},
                {0.32f + grow / 2, -0.06f},
                {0.26f + grow / 2, -0.42f - grow / 2},
                {-0.14f - grow / 2, -0.42f - grow / 2}},
               col);
    };
    // The whole hand is drawn in the edge colour first, 0.03 larger on each side, then in skin on
    // top. Outlining finger by finger would leave edge lines where fingers meet the palm.
    shape(0.06f, edge);
    shape(0, skin);
}

void iconSpeaker(const Pen& p, bool on) {
    p.poly({{-0.42f, -0.13f}, {-0.22f, -0.13f}, {-0.22f, 0.13f}, {-0.42f, 0.13f}}, kWhite);
    p.poly({{-0.24f, -0.13f}, {0.02f, -0.34f}, {0.02f, 0.34f}, {-0.24f, 0.13f}}, kWhite);
    if (on) {
        p.arc(0.02f, 0, 0.18f, -50, 50, 0.07f, kWhite);
        p.arc(0.02f, 0, 0.33f, -50, 50, 0.07f, kWhite);
    } else {
        p.bar(0.14f, -0.15f, 0.42f, 0.15f, 0.08f, kWhite);
        p.bar(0.14f, 0.15f, 0.42f, -0.15f, 0.08f, kWhite);
    }
}

void iconNote(const Pen& p, bool on) {
    p.disc(-0.2f, -0.27f, 0.13f, kWhite);
    p.disc(0.25f, -0.19f, 0.13f, kWhite);
    p.bar(-0.08f, -0.27f, -0.08f, 0.3f, 0.07f, kWhite);
    p.bar(0.37f, -0.19f, 0.37f, 0.38f, 0.07f, kWhite);
    // The beam ends at the stems' outer sides: -0.08 and 0.37, each moved out by half the stem
    // width of 0.07.
    p.poly({{-0.115f, 0.34f}, {0.405f, 0.42f}, {0.405f, 0.26f}, {-0.115f, 0.18f}}, kWhite);
    if (!on) p.bar(-0.42f, -0.42f, 0.42f, 0.42f, 0.08f, kWhite);
}

void iconTrophy(const Pen& p) {
    // Handles come before the cup, which hides the inner part of each ring.
    p.ring(-0.3f, 0.18f, 0.12f, 0.06f, kGoldDark);
    p.ring(0.3f, 0.18f, 0.12f, 0.06f, kGoldDark);
    p.poly({{-0.3f, 0.4f}, {0.3f, 0.4f}, {0.24f, 0.04f}, {0.08f, -0.1f}, {-0.08f, -0.1f}, {-0.24f, 0.04f}}, kGold);
    p.bar(0, -0.08f, 0, -0.28f, 0.1f, kGoldDark);
    p.rect(-0.22f, -0.42f, 0.22f, -0.28f, kGoldDark);
}

void iconGear(const Pen& p) {
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * kPi / 4;
        // Teeth start at 0.2, inside the disc of radius 0.32 drawn next, so they join it without a
        // gap.
        p.bar(0.2f * std::cos(a), 0.2f * std::sin(a), 0.44f * std::cos(a), 0.44f * std::sin(a), 0.14f, kWhite);
    }
    p.disc(0, 0, 0.32f, kWhite);
    p.disc(0, 0, 0.13f, kInk);
}

void iconWheel(const Pen& p) {
    const Color a = rgb(0.93f, 0.36f, 0.33f), b = rgb(0.99f, 0.8f, 0.26f);
    p.disc(0, 0, 0.47f, kWhite);
    for (int i = 0; i < 8; ++i) {
        float a0 = float(i) * kPi / 4, a1 = float(i + 1) * kPi / 4;
        std::vector<Vec2> w{{0, 0}};
        // Six chords of 7.5 degrees round off each 45 degree slice. The slices stop at 0.42,
        // leaving a rim of the white disc.
        for (int k = 0; k <= 6; ++k) {
            float t = a0 + (a1 - a0) * float(k) / 6;
            w.push_back({0.42f * std::cos(t), 0.42f * std::sin(t)});
        }
        p.polyPts(w, i % 2 ? a : b);
    }
    p.disc(0, 0, 0.08f, kWhite);
}

void iconPodium(const Pen& p) {
    p.rect(-0.42f, -0.4f, -0.15f, 0.05f, kWhite);
    p.rect(-0.13f, -0.4f, 0.13f, 0.3f, kGold);
    p.rect(0.15f, -0.4f, 0.42f, -0.1f, kWhite);
}

void iconRays(const Pen& p) {
    for (int i = 0; i < 12; ++i) {
        // Each ray is 15 degrees wide and followed by a 15 degree gap.
        float a0 = float(i) * kPi / 6, a1 = a0 + kPi / 12;
        p.poly({{0, 0}, {0.5f * std::cos(a0), 0.5f * std::sin(a0)}, {0.5f * std::cos(a1), 0.5f * std::sin(a1)}},
               kWhite);
    }
}

void iconRoundel(const Pen& p, const std::string& name) {
    p.disc(0, 0, 0.46f, rgb(0.36f, 0.38f, 0.46f));
    // The cast matters: toupper is undefined for negative char values other than EOF.
    std::string first = name.empty() ? "?" : std::string(1, char(std::toupper(static_cast<unsigned char>(name[0]))));
    p.text(first, 0, 0, 0.5f, kWhite);
}

// A named picture; `param` is the animation's phase where a picture has one (the scissors' opening).
void drawIcon(const Pen& p, const std::string& name, float param) {
    // Names must match exactly; an unknown one ends in the roundel with its initial, so it still
    // shows something.
    if (name == "coin")
        iconCoin(p);
    else if (name == "star")
        p.polyPts(starPoints(0, -0.02f, 0.5f, 0.21f), kGold);
    else if (name == "bomb")
        iconBomb(p);
    else if (name == "time" || name == "clock")
        iconClock(p);
    else if (name == "scissors")
        iconScissors(p, param);
    else if (name == "hand")
        iconHand(p);
    else if (name == "dot")
        p.ring(0, 0, 0.44f, 0.13f, kWhite);  // a ring: the dots sit on tiles whose numbers must stay readable
    else if (name == "target") {
        p.ring(0, 0, 0.46f, 0.05f, kWhite);  // a double ring, wider than the dot, so a destination never reads as
        p.ring(0, 0, 0.35f, 0.05f, kWhite);  // the tile to drag
    } else if (name == "pointer")
        p.poly({{-0.42f, 0.45f}, {0.42f, 0.45f}, {0, -0.45f}}, kWhite);  // points down, at what it reads
    else if (name == "lock") {
        p.ring(0, 0.12f, 0.2f, 0.07f, kWhite);
        // The body covers the lower part of the ring, leaving the upper part as the shackle.
        p.rect(-0.28f, -0.38f, 0.28f, 0.08f, kWhite);
    } else if (name == "soundOn" || name == "soundOff")
        iconSpeaker(p, name == "soundOn");
    else if (name == "musicOn" || name == "musicOff")
        iconNote(p, name == "musicOn");
    else if (name == "pause") {
        p.rect(-0.26f, -0.32f, -0.08f, 0.32f, kWhite);
        p.rect(0.08f, -0.32f, 0.26f, 0.32f, kWhite);
    } else if (name == "next") {
        p.poly({{-0.4f, -0.3f}, {0.02f, 0}, {-0.4f, 0.3f}}, kWhite);
        p.poly({{0.0f, -0.3f}, {0.42f, 0}, {0.0f, 0.3f}}, kWhite);
    } else if (name == "trophy")
        iconTrophy(p);
    else if (name == "settings")
        iconGear(p);
    else if (name == "wheel")
        iconWheel(p);
    else if (name == "leaderboard")
        iconPodium(p);
    else if (name == "rays")
        iconRays(p);
    else if (name == "play_services") {
        p.disc(0, 0, 0.46f, rgb(0.2f, 0.7f, 0.4f));
        p.poly({{-0.14f, -0.22f}, {0.24f, 0}, {-0.14f, 0.22f}}, kWhite);
    } else
        iconRoundel(p, name);
}

// The bar joining a pair, along the line object's long side and as thick as its short side; an object
// without a shape of its own (square) gets a bar across the gap between the two tiles and a little into
// each, never over the numbers.
void drawJoinLine(Canvas& c, const Box& box, Color tint) {
    float length = 0.4f * std::max(box.w, box.h), thick = 0.2f * box.unit;
    // A side ratio above 1.5 counts as a shape of its own: 200 x 100 gives a bar 200 long and 100
    // thick, while 120 x 100 gives one 48 long.
    if (box.w > 1.5f * box.h || box.h > 1.5f * box.w) {
        length = std::max(box.w, box.h);
        thick = std::min(box.w, box.h);
    }
    thick = std::max(2.f, thick);
    float r = box.rot * kPi / 180;
    // A tall box needs a further quarter turn, since the angle so far follows its width.
    if (box.h > box.w) r += kPi / 2;
    float dx = std::cos(r) * length / 2, dy = -std::sin(r) * length / 2;
    // Two pixels thicker and drawn first, so a one-pixel dark edge shows along both sides.
    c.line(box.cx - dx, box.cy - dy, box.cx + dx, box.cy + dy, thick + 2, mul(rgb(0, 0, 0, 0.45f), tint));
    c.line(box.cx - dx, box.cy - dy, box.cx + dx, box.cy + dy, thick, mul(rgb(0.96f, 0.95f, 0.9f), tint));
}

// A wheel's sector: a pie slice with its point at the middle of the box's bottom edge (the wheel's centre,
// turned with the box) and its arc at the box's height from there, as wide at the arc as the box.
void drawSector(Canvas& c, const Box& box, Color tint) {
    float r = box.rot * kPi / 180, ux = -std::sin(r), uy = -std::cos(r);  // the box's up, on screen
    float ax = box.cx - ux * box.h / 2, ay = box.cy - uy * box.h / 2;
    // Half the slice's angle, seen from the point: a box 100 wide and 120 high gives about 22.6
    // degrees, so the slice spans 45.
    float half = std::atan2(box.w / 2, box.h);
    std::vector<Vec2> pts{{ax, ay}};
    constexpr int kSteps = 16;
    for (int i = 0; i <= kSteps; ++i) {
        float t = -half + 2 * half * float(i) / kSteps, cs = std::cos(t), sn = std::sin(t);
        // The up vector turned by t and stretched to the box's height.
        pts.push_back({ax + box.h * (ux * cs - uy * sn), ay + box.h * (ux * sn + uy * cs)});
    }
    // The tint is the sector's whole colour; there is no base colour to multiply.
    fillPolygon(c, pts, tint);
}

}  // namespace

// A block tile: rim, face and the tier's number (or the star). Tiles fill 92 % of their box, so neighbours
// on the board stay apart.
void drawTile(Canvas& c, SceneDrawer& d, const Box& box, int picture, Color tint) {
    float side = box.side() * 0.92f;
    if (side < 2) return;
    bool star = picture == kStarPicture;
    TileStyle st = star ? starStyle() : tierStyle(picture);
    float x = box.cx - side / 2, y = box.cy - side / 2, radius = side * 0.18f;
    float rim = std::max(1.f, side * 0.05f);
    c.fillRoundRect(x, y, side, side, radius, mul(st.rim, tint));
    // Taking the rim off the radius keeps both corners concentric: for a side of 92, 16.56 becomes
    // 11.96.
    c.fillRoundRect(x + rim, y + rim, side - 2 * rim, side - 2 * rim, radius - rim, mul(st.fill, tint));
    if (star) {
        Box inner = box;
        // The tile's square ignores the box's turn, so the star must too.
        inner.rot = 0;
        Pen{c, inner.scaled(0.72f), tint}.polyPts(starPoints(0, -0.02f, 0.5f, 0.21f), st.label);
        return;
    }
    std::string label = tierLabel(picture);
    float px = typeSize(side * (label.size() <= 2 ? 0.5f : label.size() == 3 ? 0.4f : 0.32f));
    float tw = d.textWidth(c, label, px, true);
    // Width is taken as proportional to size. Snapping down matters here, as rounding to the
    // nearest step could make the label too wide again.
    if (tw > side * 0.8f) px = typeSize(px * side * 0.8f / tw, true);
    c.text(label, box.cx, box.cy, px, mul(st.label, tint), Align::Center, true);
}

// A picture by index: 0..19 tiers, 20 the star block, from 100 the named icons.
void drawPicture(Canvas& c, SceneDrawer& d, const Box& box, int picture, Color tint, float param) {
    if (picture >= 0 && picture <= kStarPicture) {
        drawTile(c, d, box, picture, tint);
        return;
    }
    std::string name = spriteName(picture);
    if (name == "line") {
        drawJoinLine(c, box, tint);
    } else if (name == "sector") {
        drawSector(c, box, tint);
    } else if (name == "cell") {
        // A dim square: a scene that tints it translucent chose its strength; an opaque tint is dimmed here.
        float side = box.side() * 0.94f;
        // An opaque tint ends at alpha 0.07, whereas a tint of alpha 0.3 keeps its 0.3.
        c.fillRoundRect(box.cx - side / 2, box.cy - side / 2, side, side, side * 0.14f,
                        mul(rgb(1, 1, 1, tint.a < 1 ? 1 : 0.07f), tint));
    } else {
        drawIcon(Pen{c, box, tint}, name, param);
    }
}

}  // namespace tu::draw
