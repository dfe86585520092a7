// The scene drawer: the walk over the scene, widgets, animations, the overlay, picking and pointer routing.
#include "frontends/draw/scene_drawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>

#include "frontends/draw/palette.h"
#include "frontends/draw/replay_bar.h"
#include "frontends/draw/scene_pictures.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

namespace tu::draw {
namespace {

constexpr Color kLetterbox{0.02f, 0.025f, 0.04f, 1};
constexpr Color kViewBackground{0.08f, 0.09f, 0.15f, 1};
constexpr Color kButtonFallback{0.27f, 0.42f, 0.78f, 1};

Color toDraw(const tu::Color& c) { return {c.r, c.g, c.b, c.a}; }

// Greyed out: most of the colour's saturation and some of its strength gone.
Color greyed(Color c) {
    // Each channel moves three quarters of the way to a slightly darkened grey. Pure red has l =
    // 0.3 and a target of 0.24, so red falls from 1 to 0.43 while green and blue rise from 0 to
    // 0.18.
    float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    auto to = [l](float v) { return v + (l * 0.8f - v) * 0.75f; };
    return {to(c.r), to(c.g), to(c.b), c.a * 0.8f};
}

// What an ancestor's animation does to its subtree: world p -> p * s + t; and the subtree's colour state.
struct Fx {
    float s = 1, tx = 0, ty = 0;
    bool dim = false;
    bool pressed = false;  // a control under the pointer's press: drawn a little darker
    Vec2 apply(Vec3 p) const { return {p.x * s + tx, p.y * s + ty}; }
    // This transform after scaling by k about world point c and moving by (dx, dy).
    Fx around(Vec2 c, float k, float dx, float dy) const {
        // The new step is applied first and this transform after it, so the shift (dx, dy) is
        // scaled by s too. From the identity, k = 1.1 about x = 2 gives tx = -0.2, and x = 2 maps
        // to 2.2 - 0.2 = 2: the centre stays where it was.
        Fx f = *this;
        f.s = s * k;
        f.tx = (c.x * (1 - k) + dx) * s + tx;
        f.ty = (c.y * (1 - k) + dy) * s + ty;
        return f;
    }
};

void drawShape(Canvas& c, const Box& b, ImageShape shape, Color col) {
    switch (shape) {
        case ImageShape::Rect:
            if (std::fabs(std::fmod(b.rot, 360.f)) < 0.01f) {
                c.fillRect(b.x0(), b.y0(), b.w, b.h, col);
            } else {
                // A turned rectangle is a thick line along its width.
                float r = b.rot * kPi / 180, dx = std::cos(r) * b.w / 2, dy = -std::sin(r) * b.w / 2;
                // The sine was negated because pixel y grows downward, so a positive rotation
                // turns anticlockwise on the output. At 90 degrees the line runs from cy + w/2 up
                // to cy - w/2 with thickness h.
                c.line(b.cx - dx, b.cy - dy, b.cx + dx, b.cy + dy, b.h, col);
            }
            break;
        case ImageShape::Round:
            // The corner radius follows the box but stops at 0.22 world units, so a large panel
            // does not get huge corners.
            c.fillRoundRect(b.x0(), b.y0(), b.w, b.h, std::min(b.side() * 0.3f, 0.22f * b.unit), col);
            break;
        case ImageShape::Circle:
        case ImageShape::Icon:
            c.fillCircle(b.cx, b.cy, b.side() / 2, col);
            break;
    }
}

// The radial fill from twelve o'clock, clockwise, covering `fill` of the turn: on a round image a ring (a
// meter around what the image encircles, which stays visible), on a rectangle a wedge cut to the rectangle.
void drawRadial(Canvas& c, const Box& b, ImageShape shape, float fill, Color col) {
    bool round = shape == ImageShape::Circle || shape == ImageShape::Icon;
    float outer = round ? b.side() / 2 : std::sqrt(b.w * b.w + b.h * b.h) / 2;
    float inner = round ? outer * 0.74f : 0;
    int steps = std::max(2, int(std::ceil(fill * 90)));
    std::vector<Vec2> pts;
    for (int i = 0; i <= steps; ++i) {
        float a = kPi / 2 - 2 * kPi * fill * float(i) / float(steps);
        pts.push_back({b.cx + outer * std::cos(a), b.cy - outer * std::sin(a)});
    }
    if (inner > 0) {
        for (int i = steps; i >= 0; --i) {
            float a = kPi / 2 - 2 * kPi * fill * float(i) / float(steps);
            pts.push_back({b.cx + inner * std::cos(a), b.cy - inner * std::sin(a)});
        }
    } else {
        pts.push_back({b.cx, b.cy});
    }
    if (!round) c.pushClip(b.x0(), b.y0(), b.w, b.h);
    fillPolygon(c, pts, col);
    if (!round) c.popClip();
}

// A switch: a pill track, green when on, with its knob on the side it is set to.
void drawSwitch(Canvas& c, float cx, float cy, float w, float h, bool on, bool dim) {
    float th = std::min(h, w / 1.8f), tw = th * 1.8f;
    if (th < 2) return;
    Color track = on ? rgb(0.2f, 0.78f, 0.35f) : rgb(0.42f, 0.44f, 0.5f);
    Color knob = kWhite;
    if (dim) {
        track = greyed(track);
        knob = greyed(knob);
    }
    c.fillRoundRect(cx - tw / 2, cy - th / 2, tw, th, th / 2, track);
    float kr = th * 0.4f, kx = on ? cx + tw / 2 - th / 2 : cx - tw / 2 + th / 2;
    c.fillCircle(kx, cy, kr, knob);
}

// Greedy word wrap of one line to `width` pixels (0: no wrapping).
std::vector<std::string> wrapLine(Canvas& c, SceneDrawer& d, const std::string& line, float px, bool bold,
                                  float width) {
    if (width <= 0 || d.textWidth(c, line, px, bold) <= width) return {line};
    std::vector<std::string> out;
    std::string cur, word;
    size_t i = 0;
    while (i <= line.size()) {
        if (i == line.size() || line[i] == ' ') {
            std::string trial = cur.empty() ? word : cur + " " + word;
            if (!cur.empty() && d.textWidth(c, trial, px, bold) > width) {
                out.push_back(cur);
                cur = word;
            } else {
                cur = trial;
            }
            word.clear();
        } else {
            word += line[i];
        }
        ++i;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void drawText(Canvas& c, SceneDrawer& d, const Text& t, const Box& b, float scale, bool dim) {
    if (t.text.empty()) return;
    const std::string text = d.shownText(t);  // a counter counting up shows its value on the way
    const Text& tx = t;
    float px = typeSize(tx.size * scale);
    if (px < 1) return;
    Color col = toDraw(tx.color);
    if (dim) col = greyed(col);
    // A text a little too wide for its box is set smaller; a much longer one is wrapped onto more lines.
    if (b.w > 0 && text.find('\n') == std::string::npos) {
        float tw = d.textWidth(c, text, px, tx.bold);
        if (tw > b.w && tw <= b.w * 1.3f) px = typeSize(px * b.w / tw, true);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string one = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        for (auto& l : wrapLine(c, d, one, px, tx.bold, b.w)) lines.push_back(l);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    Align align = tx.align == TextAlign::Left    ? Align::Left
                  : tx.align == TextAlign::Right ? Align::Right
                                                 : Align::Center;
    float x = align == Align::Left ? b.x0() : align == Align::Right ? b.x0() + b.w : b.cx;
    float lineH = px * 1.2f;
    float y = b.cy - lineH * float(lines.size() - 1) / 2;
    for (const std::string& l : lines) {
        c.text(l, x, y, px, col, align, tx.bold);
        y += lineH;
    }
}

// A burst for a playing particle effect: an expanding ring with sparks flying out, fading over its duration.
void drawBurst(Canvas& c, const Box& b, const ParticleEffect& p, double now) {
    float t = p.duration > 0 ? float((now - p.startedAt) / p.duration) : 1;
    if (t < 0 || t >= 1) return;
    float e = 1 - (1 - t) * (1 - t);
    float reach = std::max(b.side(), 1.2f * b.unit) * 0.6f;
    Color col = toDraw(p.color);
    col.a *= 1 - t;
    float r = reach * (0.25f + 0.75f * e);
    c.strokeRoundRect(b.cx - r, b.cy - r, 2 * r, 2 * r, r, std::max(1.f, reach * 0.12f * (1 - t)), col);
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * kPi / 4 + kPi / 8;
        float d = reach * (0.3f + 0.95f * e);
        c.fillCircle(b.cx + d * std::cos(a), b.cy - d * std::sin(a), std::max(1.f, reach * 0.09f * (1 - t)), col);
    }
}

int pictureOf(const Object* o) {
    if (auto* s = o->get<SpriteRenderer>(); s && s->enabled()) return s->sprite;
    if (auto* i = o->get<Image>(); i && i->enabled()) return i->sprite;
    return -1;
}

// What the drawer makes of a component. The walk asks for every component of every shown object each frame,
// so the answer is remembered per class, by the address of its type name (one literal per class).
enum class Kind : uint8_t { Other, Image, Text, Button, Sprite, Toggle, Animator, Particles, Fade };

Kind kindOf(const Component* c) {
    static std::vector<std::pair<const char*, Kind>> known;
    const char* name = c->typeName();
    for (const auto& [n, k] : known)
        if (n == name) return k;
    Kind k = Kind::Other;
    if (std::strcmp(name, "Image") == 0 && dynamic_cast<const Image*>(c))
        k = Kind::Image;
    else if (std::strcmp(name, "Text") == 0 && dynamic_cast<const Text*>(c))
        k = Kind::Text;
    else if (std::strcmp(name, "Button") == 0 && dynamic_cast<const Button*>(c))
        k = Kind::Button;
    else if (std::strcmp(name, "SpriteRenderer") == 0 && dynamic_cast<const SpriteRenderer*>(c))
        k = Kind::Sprite;
    else if (std::strcmp(name, "Toggle") == 0 && dynamic_cast<const Toggle*>(c))
        k = Kind::Toggle;
    else if (std::strcmp(name, "Animator") == 0 && dynamic_cast<const Animator*>(c))
        k = Kind::Animator;
    else if (std::strcmp(name, "ParticleEffect") == 0 && dynamic_cast<const ParticleEffect*>(c))
        k = Kind::Particles;
    else if (std::strcmp(name, "FadeScreen") == 0)
        k = Kind::Fade;
    known.emplace_back(name, k);
    return k;
}

// Siblings in drawing order: by layer, then by creation.
void sortForDrawing(std::vector<Object*>& list) {
    auto before = [](const Object* a, const Object* b) {
        return a->layer != b->layer ? a->layer < b->layer : a->id() < b->id();
    };
    if (!std::is_sorted(list.begin(), list.end(), before)) std::sort(list.begin(), list.end(), before);
}

std::vector<Object*> ordered(std::vector<Object*> list) {
    sortForDrawing(list);
    return list;
}

std::vector<Object*> childrenOf(const Object* o) {
    std::vector<Object*> kids;
    for (size_t i = 0; i < o->childCount(); ++i) kids.push_back(o->child(i));
    return ordered(std::move(kids));
}

// The index of a registered picture name, without registering it; -1 when none has that name.
int findSprite(const std::string& name) {
    for (int i = 100;; ++i) {
        std::string n = spriteName(i);
        if (n.empty()) return -1;
        if (n == name) return i;
    }
}

bool visible(const Object* o) { return o && o->activeInHierarchy() && !o->isTemplate() && !o->destroyPending(); }

// Active objects showing the picture called `name`, in drawing order.
void collectNamed(const Object* o, int picture, std::vector<const Object*>& out) {
    if (picture < 0 || !visible(o)) return;
    if (pictureOf(o) == picture) out.push_back(o);
    for (Object* k : childrenOf(o)) collectNamed(k, picture, out);
}

// The clamp is part of the contract: handPath passes values below 0 while the hand rests and above
// 1 while it holds, and relies on getting exactly 0 and 1 back.
float smooth(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Builds a route of three legs and finds the point reached at time t. From (0, 0) to (2, 0) the
// lift is 1, so the legs measure 1, 2 and 1. From (0, 0) to (0, 3) the lift is 3 and the last two
// legs have no length.
Vec2 handPath(Vec2 a, Vec2 b, float t) {
    Vec2 way[4] = {a, a, b, b};
    // For a close neighbour in the same row the route keeps its initial points a, a, b, b, so only
    // the middle leg has length and the hand goes straight across.
    bool beside = std::fabs(a.y - b.y) < 0.5f && std::fabs(a.x - b.x) < 1.5f;
    if (!beside) {
        float lift = std::max(a.y, b.y) + (std::fabs(a.y - b.y) < 0.5f ? 1.f : 0.f);
        way[1] = {a.x, lift};
        way[2] = {b.x, lift};
    }
    float lengths[3], total = 0;
    for (int i = 0; i < 3; ++i) {
        lengths[i] = std::hypot(way[i + 1].x - way[i].x, way[i + 1].y - way[i].y);
        total += lengths[i];
    }
    float travel = total / kHandSpeed, cycle = kHandRest + travel + kHandHold;
    // Each cycle is rest, travel, hold. Taking off the rest makes the value negative until the
    // hand should start. The small lower bound on travel avoids a division by zero when both ends
    // are the same point.
    float along = smooth((std::fmod(std::max(t, 0.f), cycle) - kHandRest) / std::max(travel, 1e-3f)) * total;
    for (int i = 0; i < 3; ++i) {
        // The last leg takes whatever is left, so a rounding error in the sum cannot run past the
        // route. A leg without length counts as completed.
        if (along <= lengths[i] || i == 2) {
            float k = lengths[i] > 0 ? std::min(1.f, along / lengths[i]) : 1.f;
            return {way[i].x + (way[i + 1].x - way[i].x) * k, way[i].y + (way[i + 1].y - way[i].y) * k};
        }
        along -= lengths[i];
    }
    return b;
}

namespace {

// One walk of the scene onto a canvas.
class Walk {
public:
    // The time is read once, so everything the walk animates in one frame agrees on it. The view
    // is held by reference and must outlive the walk.
    Walk(SceneDrawer& d, Canvas& c, const View& v) : drawer_(d), c_(c), v_(v), now_(rt().time()) {}

    Object* fade = nullptr;

    void tree(Object* o, const Fx& parent, bool root = false) {
        if (!visible(o)) return;
        Parts w = partsOf(o);
        if (root && w.fadeScreen && w.image) {
            fade = o;
            return;
        }
        Fx fx = parent;
        float param = 1;
        if (w.animator) fx = animate(o, *w.animator, fx, param);
        if ((w.button && !w.button->interactable) || ((w.button || w.toggle) && drawer_.replaying()))
            fx.dim = true;  // a control that does nothing now: greyed (in a replay, every control of the round)
        const Emphasis& e = drawer_.emphasis();
        Vec3 at = o->position();
        if ((w.button && w.button == e.pressedButton.get()) || (w.toggle && w.toggle == e.pressedToggle.get())) {
            fx = fx.around({at.x, at.y}, 0.94f, 0, 0);  // pressed in
            fx.pressed = true;
        }
        if (o == e.lifted.get()) {
            lift(o, fx);
            fx = fx.around({at.x, at.y}, 1.1f, 0, 0.06f);
        }
        widgets(o, w, fx, param);
        for (const Handle<Object>& h : e.warn)
            if (h.get() == o) warn(o, fx);
        if (o->childCount() == 0) return;
        // Children in drawing order, in a buffer kept per depth so the walk does not allocate every frame.
        if (scratch_.size() <= depth_) scratch_.resize(depth_ + 1);
        std::vector<Object*>& kids = scratch_[depth_];
        kids.clear();
        for (size_t i = 0; i < o->childCount(); ++i) kids.push_back(o->child(i));
        sortForDrawing(kids);
        ++depth_;
        for (Object* k : kids) tree(k, fx);
        --depth_;
    }

private:
    // The shadow a lifted block casts on the board, a little below it.
    void lift(const Object* o, const Fx& fx) {
        Box b = boxOf(o, fx, 1.f);
        float side = b.side() * 0.95f;
        c_.fillRoundRect(b.cx - side / 2, b.cy - side / 2 + 0.1f * b.unit, side, side, side * 0.2f, {0, 0, 0, 0.35f});
    }

    // A warning pulse over an object: red, twice a second, never hiding what it covers.
    void warn(const Object* o, const Fx& fx) {
        Box b = boxOf(o, fx, 1.f);
        float k = 0.5f + 0.5f * std::sin(float(now_) * 4 * kPi);
        float side = b.side() * 0.94f, w = std::max(b.w * 0.94f, side), h = std::max(b.h * 0.94f, side);
        if (b.w <= 0 || b.h <= 0) return;
        c_.fillRoundRect(b.cx - w / 2, b.cy - h / 2, w, h, side * 0.2f, {0.95f, 0.15f, 0.12f, 0.18f + 0.3f * k});
    }

    // Turns an object's world position and size into pixels under the current effects. A width or
    // height of zero or less is replaced by `defaultSize`, each on its own; `unit` is one world
    // unit in pixels at the effect's scale.
    Box boxOf(const Object* o, const Fx& fx, float defaultSize) const {
        Vec2 p = fx.apply(o->position());
        Box b;
        b.cx = v_.toPixelX(p.x);
        b.cy = v_.toPixelY(p.y);
        b.w = (o->width > 0 ? o->width : defaultSize) * fx.s * v_.scale;
        b.h = (o->height > 0 ? o->height : defaultSize) * fx.s * v_.scale;
        b.rot = o->rotation();
        b.unit = v_.scale * fx.s;
        return b;
    }

    Color tinted(Color c, const Fx& fx) const {
        if (fx.pressed) c = {c.r * 0.82f, c.g * 0.82f, c.b * 0.82f, c.a};
        return fx.dim ? greyed(c) : c;
    }

    // The enabled widgets of an object, found in one pass over its components.
    struct Parts {
        Image* image = nullptr;
        SpriteRenderer* sprite = nullptr;
        Button* button = nullptr;
        Toggle* toggle = nullptr;
        Animator* animator = nullptr;
        ParticleEffect* particles = nullptr;
        bool fadeScreen = false;
        Text* texts[4] = {};
        int textCount = 0;
    };
    static Parts partsOf(const Object* o) {
        Parts p;
        for (auto& comp : o->components()) {
            Component* c = comp.get();
            if (!c->enabled()) continue;
            // Static casts are exact here: kindOf has matched the component's class by its name.
            switch (kindOf(c)) {
                case Kind::Image:
                    p.image = p.image ? p.image : static_cast<Image*>(c);
                    break;
                case Kind::Text:
                    if (p.textCount < 4) p.texts[p.textCount++] = static_cast<Text*>(c);
                    break;
                case Kind::Button:
                    p.button = p.button ? p.button : static_cast<Button*>(c);
                    break;
                case Kind::Sprite:
                    p.sprite = p.sprite ? p.sprite : static_cast<SpriteRenderer*>(c);
                    break;
                case Kind::Toggle:
                    p.toggle = p.toggle ? p.toggle : static_cast<Toggle*>(c);
                    break;
                case Kind::Animator:
                    p.animator = p.animator ? p.animator : static_cast<Animator*>(c);
                    break;
                case Kind::Particles:
                    p.particles = p.particles ? p.particles : static_cast<ParticleEffect*>(c);
                    break;
                case Kind::Fade:
                    p.fadeScreen = true;
                    break;
                case Kind::Other:
                    break;
            }
        }
        return p;
    }

    void widgets(Object* o, const Parts& w, const Fx& fx, float param) {
        Image* image = w.image;
        SpriteRenderer* sprite = w.sprite;
        Button* button = w.button;
        Toggle* toggle = w.toggle;
        Box box = boxOf(o, fx, image || button || toggle ? 0.f : 1.f);
        if (image) drawImage(*image, box, fx, param);
        if (sprite) drawPicture(c_, drawer_, box, sprite->sprite, tinted(toDraw(sprite->color), fx), param);
        if (button && !image && !sprite)
            c_.fillRoundRect(box.x0(), box.y0(), box.w, box.h, std::min(box.side() * 0.3f, 0.22f * box.unit),
                             tinted(kButtonFallback, fx));
        // A toggle over an icon shows its state by its picture, which the scene keeps (the pause popup's sound
        // and music, like the settings' buttons); any other toggle is drawn as a switch.
        if (toggle && !(image && image->shape == ImageShape::Icon && image->sprite >= 0)) {
            bool dim = fx.dim || !toggle->interactable;
            if (image) {
                float w = box.w * 0.5f, h = box.h * 0.28f;
                drawSwitch(c_, box.cx + box.w * 0.42f, box.cy - box.h * 0.42f, w, h, toggle->isOn(), dim);
            } else {
                drawSwitch(c_, box.cx, box.cy, box.w, box.h, toggle->isOn(), dim);
            }
        }
        for (int i = 0; i < w.textCount; ++i) drawText(c_, drawer_, *w.texts[i], box, v_.scale * fx.s, fx.dim);
        if (w.particles && w.particles->playing) drawBurst(c_, box, *w.particles, now_);

        if (box.w > 0 && box.h > 0) {
            SceneDrawer::Target t{box.x0(), box.y0(), box.x0() + box.w, box.y0() + box.h, HitKind::Control, {}, {}};
            if (button || toggle) {
                t.button = button;
                t.toggle = toggle;
                drawer_.addControlTarget(t);
            } else if (image && image->raycastTarget) {
                t.kind = HitKind::Blocked;
                drawer_.addTarget(t);
            }
        }
    }

    void drawImage(const Image& img, const Box& box, const Fx& fx, float param) {
        if (box.w <= 0 || box.h <= 0) return;
        Color col = tinted(toDraw(img.color), fx);
        if (!(col.a > 0)) return;
        bool filling = img.fillMethod != FillMethod::None && img.fill < 0.9995f;
        float fill = std::clamp(img.fill, 0.f, 1.f);
        if (filling && fill <= 0) return;
        if (filling && img.fillMethod == FillMethod::Radial) {
            drawRadial(c_, box, img.shape, fill, col);
            return;
        }
        bool clipped = filling;
        if (clipped && img.fillMethod == FillMethod::Horizontal) c_.pushClip(box.x0(), box.y0(), box.w * fill, box.h);
        if (clipped && img.fillMethod == FillMethod::Vertical)
            c_.pushClip(box.x0(), box.y0() + box.h * (1 - fill), box.w, box.h * fill);
        if (img.sprite >= 0 && img.sprite <= kStarPicture) {
            drawTile(c_, drawer_, box, img.sprite, col);  // a block picture takes the place of the shape
        } else if (img.shape == ImageShape::Icon) {
            if (img.sprite >= 0)
                drawPicture(c_, drawer_, box, img.sprite, col, param);
            else
                drawShape(c_, box, img.shape, col);
        } else {
            drawShape(c_, box, img.shape, col);
            // An icon on a shape keeps its own colours, so it reads on any button colour.
            if (img.sprite >= 0)
                drawPicture(c_, drawer_, box.scaled(0.68f), img.sprite, tinted(rgb(1, 1, 1, col.a), fx), param);
        }
        if (clipped) c_.popClip();
    }

    // The animations the game asks for by trigger name, played for a while after the trigger.
    Fx animate(Object* o, const Animator& a, const Fx& fx, float& param) {
        if (a.lastTrigger.empty() || a.lastTriggerTime < 0) return fx;
        float t = float(now_ - a.lastTriggerTime);
        if (t < 0) return fx;
        Vec3 p3 = o->position();
        Vec2 centre = {p3.x, p3.y};
        const std::string& name = a.lastTrigger;
        if (name.rfind("Tut", 0) == 0) return handHint(o, fx, t);
        if (name == "cut") {
            if (t < 0.6f) param = 0.5f + 0.5f * std::cos(t / 0.6f * 4 * kPi);
            return fx;
        }
        if (name == "reward") return t < 1 ? fx.around(centre, 1 + 0.35f * std::sin(kPi * t), 0, 0) : fx;
        return t < 0.3f ? fx.around(centre, 1 + 0.12f * std::sin(kPi * t / 0.3f), 0, 0) : fx;
    }

    // The tutorial's hand: shows the drag from the first shown dot to the last, again and again, its fingertip
    // on the tile. It rests on the tile, then moves along the way a drag can really go on the board: up to
    // the row above both ends (over whatever stands between them), across, and down, at a speed a person
    // follows; a neighbour straight beside is reached directly. With fewer than two dots it bobs in place.
    Fx handHint(Object* o, const Fx& fx, float t) {
        std::vector<const Object*> dots;
        static int dot = -1, target = -1;  // registered once, when the tutorial's scene is built
        if (dot < 0) dot = findSprite("dot");
        if (target < 0) target = findSprite("target");
        for (Object* r : ordered(rt().roots())) collectNamed(r, dot, dots);
        for (Object* r : ordered(rt().roots()))
            collectNamed(r, target, dots);  // the destination last: the hand goes from the dot to it
        Vec3 p3 = o->position();
        float tip = 0.4f * (o->height > 0 ? o->height : 1.f);  // fingertip above the hand's centre
        if (dots.size() < 2) return fx.around({p3.x, p3.y}, 1, 0, 0.12f * std::sin(t * 2 * kPi / 1.2f));
        Vec3 a = dots.front()->position(), b = dots.back()->position();
        Vec2 at = handPath({a.x, a.y}, {b.x, b.y}, t);
        return fx.around({p3.x, p3.y}, 1, at.x - p3.x, at.y - tip - p3.y);
    }

    SceneDrawer& drawer_;
    Canvas& c_;
    const View& v_;
    double now_;
    std::deque<std::vector<Object*>> scratch_;  // a deque: growing it keeps the outer buffers in place
    size_t depth_ = 0;
};

// Each floater rises one world unit over its life, easing out, and fades in its second half.
void drawFloaters(Canvas& c, const View& v, const std::vector<Floater>& floaters) {
    double now = rt().time();
    for (const Floater& f : floaters) {
        // The life of 0.9 seconds equals GameEmphasis::kFloatSeconds, so a floater has just faded
        // out when it is removed. The two must change together: a longer life there would keep
        // invisible floaters, a shorter one would cut them off.
        float t = std::clamp(float((now - f.startedAt) / 0.9), 0.f, 1.f);
        // At t = 0.75 the text has risen about 0.94 units and is half transparent.
        float rise = 1 - (1 - t) * (1 - t), alpha = t < 0.5f ? 1 : 1 - (t - 0.5f) * 2;
        float x = v.toPixelX(f.at.x), y = v.toPixelY(f.at.y + 0.3f + rise);
        float px = typeSize(0.42f * v.scale);
        c.text(f.text, x + 1, y + 1, px, {0, 0, 0, 0.5f * alpha}, Align::Center, true);
        c.text(f.text, x, y, px, {1.f, 0.86f, 0.3f, alpha}, Align::Center, true);
    }
}

// The size on the type scale at which a bold text fits `width` pixels, at most `px`.
float fitted(SceneDrawer& d, Canvas& c, const std::string& text, float px, float width) {
    // Measures once and scales in proportion, so the width is not checked again afterwards. A text
    // that measures zero keeps its size, which also avoids dividing by zero.
    px = typeSize(px);
    float w = d.textWidth(c, text, px, true);
    return w > width && w > 0 ? typeSize(px * width / w, true) : px;
}

// The overlay writes in bold only, as the scenes do: a weight that no scene uses would load a second font
// (a font lookup and a face per size) just for it.
void drawBanner(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    float s = v.scale, h = 0.9f * s, y = v.top() + v.viewHeight() - h;
    c.fillRect(v.left(), y, v.viewWidth(), h, rgb(0.18f, 0.19f, 0.23f));
    c.fillRect(v.left(), y, v.viewWidth(), std::max(1.f, 0.03f * s), rgb(0.36f, 0.38f, 0.46f));
    c.fillRoundRect(v.left() + 0.15f * s, y + 0.27f * h, 0.55f * s, 0.46f * h, 0.08f * s, kGold);
    c.text("AD", v.left() + 0.425f * s, y + h / 2, typeSize(0.26f * s), kInk, Align::Center, true);
    const std::string& text = o.bannerText.empty() ? std::string("Advertisement") : o.bannerText;
    c.text(text, v.originX + 0.3f * s, y + h / 2, fitted(drawer, c, text, 0.28f * s, 5.8f * s),
           rgb(0.85f, 0.87f, 0.92f), Align::Center, true);
    drawer.addTarget({v.left(), y, v.left() + v.viewWidth(), y + h, HitKind::Blocked, {}, {}});
}

void drawNotice(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    float s = v.scale, w = 6.8f * s, h = 1.3f * s, x = v.originX - w / 2, y = v.top() + 0.15f * s;
    c.fillRoundRect(x, y, w, h, 0.2f * s, rgb(0.96f, 0.96f, 0.98f, 0.97f));
    Pen{c, Box{x + 0.6f * s, y + h / 2, 0.8f * s, 0.8f * s, 0, s}, kWhite}.disc(0, 0, 0.5f, rgb(0.98f, 0.62f, 0.16f));
    c.text("!", x + 0.6f * s, y + h / 2, typeSize(0.5f * s), kWhite, Align::Center, true);
    float room = w - 1.4f * s;
    c.text(o.noticeTitle, x + 1.2f * s, y + h * 0.32f, fitted(drawer, c, o.noticeTitle, 0.32f * s, room), kInk,
           Align::Left, true);
    c.text(o.noticeText, x + 1.2f * s, y + h * 0.7f, fitted(drawer, c, o.noticeText, 0.26f * s, room),
           rgb(0.3f, 0.32f, 0.4f), Align::Left, true);
}

// The advertisement card covers the whole output; only its close control and the advertisement take clicks.
void drawCard(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    float s = v.scale;
    int W = 0, H = 0;
    c.size(W, H);
    c.fillRect(0, 0, float(W), float(H), rgb(0.01f, 0.01f, 0.02f, 0.94f));
    drawer.addTarget({0, 0, float(W), float(H), HitKind::Blocked, {}, {}});
    float pw = 6.2f * s, ph = 9.4f * s, px = v.originX - pw / 2, py = v.originY - ph / 2;
    c.fillRoundRect(px, py, pw, ph, 0.3f * s, rgb(0.96f, 0.96f, 0.98f));
    float room = pw - 0.6f * s;
    const std::string& title = o.cardTitle.empty() ? std::string("Advertisement") : o.cardTitle;
    c.text(title, v.originX - 0.3f * s, py + 0.9f * s, fitted(drawer, c, title, 0.42f * s, room - 1.4f * s), kInk,
           Align::Center, true);
    float ax = px + 0.4f * s, ay = py + 1.6f * s, aw = pw - 0.8f * s, ah = 4.4f * s;
    c.fillRoundRect(ax, ay, aw, ah, 0.2f * s, rgb(0.16f, 0.17f, 0.22f));
    Pen{c, Box{v.originX, ay + ah / 2, 1.6f * s, 1.6f * s, 0, s}, kWhite}.poly(
        {{-0.3f, -0.4f}, {0.45f, 0}, {-0.3f, 0.4f}}, kWhite);
    drawer.addTarget({ax, ay, ax + aw, ay + ah, HitKind::AdCard, {}, {}});
    if (!o.cardText.empty())
        c.text(o.cardText, v.originX, py + 6.7f * s, fitted(drawer, c, o.cardText, 0.3f * s, room), kInk, Align::Center,
               true);
    if (!o.cardStatus.empty())
        c.text(o.cardStatus, v.originX, py + 7.6f * s, fitted(drawer, c, o.cardStatus, 0.28f * s, room),
               rgb(0.35f, 0.37f, 0.45f), Align::Center, true);
    float r = 0.46f * s, cx = px + pw - 0.65f * s, cy = py + 0.65f * s;
    if (o.closable) {
        c.fillCircle(cx, cy, r, kInk);
        float d = r * 0.42f;
        c.line(cx - d, cy - d, cx + d, cy + d, std::max(2.f, 0.08f * s), kWhite);
        c.line(cx - d, cy + d, cx + d, cy - d, std::max(2.f, 0.08f * s), kWhite);
        drawer.addTarget({cx - r, cy - r, cx + r, cy + r, HitKind::AdClose, {}, {}});
    } else {
        c.fillCircle(cx, cy, r, rgb(0.7f, 0.72f, 0.78f));
        c.text(std::to_string(int(std::ceil(std::max(0.f, o.secondsLeft)))), cx, cy, typeSize(0.36f * s), kWhite,
               Align::Center, true);
    }
}

// The high-score board: a panel over the menu, one line a submission. A line with a "watch" control is at least
// a finger tall (the drawer's least hit size), so a press meant for one line never reaches its neighbour; the
// other lines are as tall as their text needs. The panel itself takes presses that reach none of its controls (a
// miss between two lines does nothing); a press outside it closes the board. When the lines do not fit the output
// at their ease, the gaps shrink first, then the plain lines, never the lines with a control.
void drawBoard(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    int W = 0, H = 0;
    c.size(W, H);
    const float s = v.scale, w = 6.0f * s;
    const float text = typeSize(0.3f * s), small = typeSize(0.26f * s);
    const size_t count = std::max<size_t>(o.boardLines.size(), 1);
    auto watchable = [&o](size_t i) { return i < o.boardWatch.size() && o.boardWatch[i]; };
    size_t watchRows = 0;
    for (size_t i = 0; i < o.boardLines.size(); ++i) watchRows += watchable(i) ? 1 : 0;
    float plainPitch = 0.55f * s, watchPitch = std::max(0.55f * s, drawer.minTarget() + 0.08f * s);
    float head = 1.3f * s, foot = 0.6f * s;
    float room = float(H) - 0.2f * s;
    auto total = [&] { return head + foot + plainPitch * float(count - watchRows) + watchPitch * float(watchRows); };
    if (total() > room) {  // the gaps between lines with a control go first, then the plain lines' air
        watchPitch = std::max(drawer.minTarget(), 0.55f * s);
        head = 1.0f * s;
        foot = 0.45f * s;
    }
    if (total() > room && count > watchRows)
        plainPitch =
            std::max(text * 1.25f, (room - head - foot - watchPitch * float(watchRows)) / float(count - watchRows));
    const float h = total(), x = v.originX - w / 2, y = std::max(0.f, v.originY - h / 2);
    c.fillRect(0, 0, float(W), float(H), rgb(0.02f, 0.03f, 0.06f, 0.6f));
    c.fillRoundRect(x, y, w, h, 0.3f * s, rgb(0.96f, 0.96f, 0.98f, 0.98f));
    c.text("HIGH SCORES", v.originX, y + head * 0.45f, typeSize(0.42f * s), kInk, Align::Center, true);
    float top = y + head;
    if (o.boardLines.empty())
        c.text(o.boardEmpty, v.originX, top + plainPitch / 2, fitted(drawer, c, o.boardEmpty, 0.28f * s, w - 0.6f * s),
               rgb(0.3f, 0.32f, 0.4f), Align::Center, true);
    std::vector<SceneDrawer::Target> watch;
    for (size_t i = 0; i < o.boardLines.size(); ++i) {
        const std::string& l = o.boardLines[i];
        float pitch = watchable(i) ? watchPitch : plainPitch, mid = top + pitch / 2;
        float roomX = w - (watchable(i) ? 2.2f : 1.0f) * s;
        c.text(l, x + 0.5f * s, mid, fitted(drawer, c, l, 0.3f * s, roomX), kInk, Align::Left, true);
        if (watchable(i)) {
            float bh = std::max(drawer.minTarget(), 0.5f * s), bw = 1.5f * s;
            float bx = x + w - 0.15f * s - bw, by = mid - bh / 2;
            c.fillRoundRect(bx + 0.05f * s, mid - 0.22f * s, bw - 0.1f * s, 0.44f * s, 0.22f * s,
                            rgb(0.86f, 0.91f, 0.99f));
            c.text("watch", bx + bw / 2, mid, small, rgb(0.16f, 0.42f, 0.86f), Align::Center, true);
            watch.push_back({bx, by, bx + bw, by + bh, HitKind::BoardWatch, {}, {}, int(i)});
        }
        top += pitch;
    }
    c.text("tap outside the board to close", v.originX, y + h - foot / 2, small, rgb(0.45f, 0.47f, 0.55f),
           Align::Center, true);
    drawer.addTarget({0, 0, float(W), float(H), HitKind::BoardClose, {}, {}});
    drawer.addTarget({x, y, x + w, y + h, HitKind::Blocked, {}, {}});  // a miss on the panel does nothing
    for (const SceneDrawer::Target& t : watch) drawer.addTarget(t);    // over both
}

void drawOverlay(Canvas& c, const View& v, const Overlay& o, SceneDrawer& drawer) {
    if (o.board && !o.card) drawBoard(c, v, o, drawer);
    if (o.banner && !o.card && !o.replay) drawBanner(c, v, o, drawer);
    if (o.replay && !o.card) drawReplayMark(c, v, o, drawer);
    if (!o.noticeTitle.empty() && !o.card) drawNotice(c, v, o, drawer);
    if (!o.actions.empty() && !o.card && !o.board) drawActions(c, v, o, drawer);
    if (o.card) drawCard(c, v, o, drawer);
}

}  // namespace

View View::fit(int width, int height) {
    View v;
    v.width = width;
    v.height = height;
    float sx = float(width) / (2 * kHalfW), sy = float(height) / (2 * kHalfH);
    // The smaller of the two scales makes the whole view fit, and the other direction keeps bars
    // at both ends. The lower bound keeps the scale above zero for an output without size.
    v.scale = std::max(1e-3f, std::min(sx, sy));
    v.originX = float(width) / 2;
    v.originY = float(height) / 2;
    return v;
}

void SceneDrawer::draw(Canvas& canvas, const Overlay* overlay) {
    int w = 0, h = 0;
    canvas.size(w, h);
    view_ = View::fit(w, h);
    targets_.clear();
    adClose_ = adClick_ = boardClose_ = nullptr;
    replaying_ = overlay && overlay->replay;
    boardWatch_.clear();
    actions_.clear();
    canvas.clear(kLetterbox);
    canvas.fillRect(view_.left(), view_.top(), view_.viewWidth(), view_.viewHeight(), kViewBackground);
    canvas.pushClip(view_.left(), view_.top(), view_.viewWidth(), view_.viewHeight());
    Walk walk(*this, canvas, view_);
    for (Object* r : ordered(rt().roots())) walk.tree(r, Fx{}, true);
    drawFloaters(canvas, view_, emphasis_.floaters);
    canvas.popClip();
    coverAlpha_ = 0;
    if (walk.fade) {
        auto* img = walk.fade->get<Image>();
        if (img && img->enabled() && img->color.a > 0) {
            coverAlpha_ = img->color.a;
            canvas.fillRect(0, 0, float(w), float(h), toDraw(img->color));
            if (img->raycastTarget) addTarget({0, 0, float(w), float(h), HitKind::Blocked, {}, {}});
        }
    }
    if (overlay) {
        drawOverlay(canvas, view_, *overlay, *this);
        if (overlay->card && overlay->closable) adClose_ = overlay->close;
        if (overlay->card) adClick_ = overlay->clickCard;
        if (overlay->board) {
            boardClose_ = overlay->closeBoard;
            boardWatch_ = overlay->boardWatch;
        }
        for (const Overlay::Action& a : overlay->actions) actions_.push_back(a.run);
    }
    drawFocus(canvas);
}

// A control the keyboard can reach: the scene's live, interactable controls and the overlay's own, each as a press on
// its centre would find it (so nothing under a panel or a card).
std::vector<const SceneDrawer::Target*> SceneDrawer::focusable() const {
    std::vector<const Target*> out;
    for (const Target& t : targets_) {
        bool control = t.kind == HitKind::Control || t.kind == HitKind::Action || t.kind == HitKind::BoardWatch ||
                       t.kind == HitKind::AdClose;
        if (!control) continue;
        if (t.kind == HitKind::Control) {
            const Button* b = t.button.get();
            const Toggle* g = t.toggle.get();
            if (!(b && b->interactable) && !(g && g->interactable)) continue;
        }
        Hit h = pick((t.x0 + t.x1) / 2, (t.y0 + t.y1) / 2);
        if (h.kind == t.kind && h.index == t.index && h.button.get() == t.button.get() &&
            h.toggle.get() == t.toggle.get())
            out.push_back(&t);
    }
    // Reading order: a control whose middle lies above another's top comes first, else the one further left.
    std::stable_sort(out.begin(), out.end(), [](const Target* a, const Target* b) {
        float ay = (a->y0 + a->y1) / 2, by = (b->y0 + b->y1) / 2;
        if (ay < b->y0) return true;
        if (by < a->y0) return false;
        return a->x0 < b->x0;
    });
    return out;
}

bool SceneDrawer::isFocus(const Target& t) const {
    if (t.kind != focus_.kind) return false;
    if (t.kind == HitKind::Control)
        return (t.button.get() && t.button.get() == focus_.button.get()) ||
               (t.toggle.get() && t.toggle.get() == focus_.toggle.get());
    return t.index == focus_.index;
}

void SceneDrawer::moveFocus(int step) {
    std::vector<const Target*> list = focusable();
    if (list.empty()) {
        focus_ = {};
        return;
    }
    int at = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (isFocus(*list[i])) at = int(i);
    int n = int(list.size());
    int next = at < 0 ? (step >= 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    const Target& t = *list[size_t(next)];
    focus_.kind = t.kind;
    focus_.button = t.button;
    focus_.toggle = t.toggle;
    focus_.index = t.index;
}

Hit SceneDrawer::focused() const {
    for (const Target* t : focusable())
        if (isFocus(*t)) return Hit{t->kind, t->button, t->toggle, t->index};
    return Hit{};
}

// The focus ring: a gold outline just outside the focused control's drawn rectangle (its hit area for the overlay's).
void SceneDrawer::drawFocus(Canvas& canvas) {
    if (focus_.kind == HitKind::World) return;
    for (const Target* t : focusable()) {
        if (!isFocus(*t)) continue;
        float x0 = t->x0, y0 = t->y0, x1 = t->x1, y1 = t->y1;
        if (t->kind == HitKind::Control) {
            const Object* o = t->button.get() ? t->button->gameObject() : t->toggle->gameObject();
            Vec3 p = o->position();
            float w = o->width * view_.scale, h = o->height * view_.scale;
            x0 = view_.toPixelX(p.x) - w / 2;
            x1 = x0 + w;
            y0 = view_.toPixelY(p.y) - h / 2;
            y1 = y0 + h;
        }
        float line = std::max(2.f, 0.05f * view_.scale), pad = line * 1.5f;
        canvas.strokeRoundRect(x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad,
                               std::min(x1 - x0, y1 - y0) * 0.25f + pad, line, {1.f, 0.84f, 0.2f, 1});
        return;
    }
}

void SceneDrawer::addControlTarget(Target t) {
    auto grow = [m = minTarget()](float& a, float& b) {
        if (b - a >= m) return;
        float c = (a + b) / 2;
        a = c - m / 2;
        b = c + m / 2;
    };
    grow(t.x0, t.x1);
    grow(t.y0, t.y1);
    targets_.push_back(t);
}

std::string SceneDrawer::shownText(const Text& t) {
    const std::string& s = t.text;
    bool number = !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
    if (!number) return s;
    int64_t value = std::stoll(s);
    double now = rt().realtime();
    if (counts_.size() > 512)
        counts_.clear();  // texts come and go with scenes; the few that count are found again at once
    auto [it, fresh] = counts_.try_emplace(&t, Count{value, value, now});
    Count& c = it->second;
    double k = std::clamp((now - c.since) / kCountSeconds, 0.0, 1.0);
    auto at = [](const Count& n, double k) {  // a counting step is seen at once: at least one up
        int64_t v = n.from + int64_t(double(n.to - n.from) * (1 - (1 - k) * (1 - k)));
        return n.to > n.from ? std::clamp(v, n.from + 1, n.to) : n.to;
    };
    int64_t shown = at(c, k);
    if (!fresh && value != c.to) {
        // Up: count on from what shows now; down (a power-up spent, a new round): at once.
        c = value > c.to ? Count{shown, value, now} : Count{value, value, now};
        shown = at(c, 0);
    }
    return value == shown ? s : std::to_string(shown);
}

float SceneDrawer::textWidth(Canvas& canvas, const std::string& text, float px, bool bold) {
    std::string key = std::to_string(std::lround(px * 16)) + (bold ? "B" : "R") + text;
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    if (widths_.size() >= 2048) widths_.clear();  // animated sizes must not grow it without end
    float w = canvas.textWidth(text, px, bold);
    widths_.emplace(std::move(key), w);
    return w;
}

Hit SceneDrawer::pick(float x, float y) const {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
        if (x < it->x0 || x >= it->x1 || y < it->y0 || y >= it->y1) continue;
        if (it->kind == HitKind::Control) {
            // A control destroyed or hidden since the frame was drawn no longer takes the click.
            Button* b = it->button.get();
            Toggle* t = it->toggle.get();
            if ((b && b->isActiveAndEnabled()) || (t && t->isActiveAndEnabled()))
                return Hit{HitKind::Control, it->button, it->toggle};
            continue;
        }
        return Hit{it->kind, {}, {}, it->index};
    }
    return Hit{};
}

void SceneDrawer::overlayClick(HitKind kind, int index) const {
    if (kind == HitKind::BoardWatch && index >= 0 && size_t(index) < boardWatch_.size() && boardWatch_[size_t(index)])
        boardWatch_[size_t(index)]();
    if (kind == HitKind::Action && index >= 0 && size_t(index) < actions_.size() && actions_[size_t(index)])
        actions_[size_t(index)]();
    if (kind == HitKind::AdClose && adClose_) adClose_();
    if (kind == HitKind::AdCard && adClick_) adClick_();
    if (kind == HitKind::BoardClose && boardClose_) boardClose_();
}

std::vector<ControlRect> shownControls(const View& view) {
    struct Names : Inspector {
        std::string cls;
        std::vector<std::pair<std::string, Component*>> found;
        void button(const char* f, Button* b) override {
            if (b) found.emplace_back(cls + "." + f, b);
        }
        void toggle(const char* f, Toggle* t) override {
            if (t) found.emplace_back(cls + "." + f, t);
        }
    } names;
    std::map<std::string, int> counts;
    for (Component* c : rt().components())
        if (c && !c->gameObject()->destroyPending()) ++counts[c->typeName()];
    for (Component* c : rt().components()) {
        if (!c || c->gameObject()->destroyPending() || counts[c->typeName()] != 1) continue;
        names.cls = c->typeName();
        c->inspect(names);
    }
    std::vector<ControlRect> out;
    std::vector<const Component*> named;
    // A name already taken (several controls bound to one operation) gets "#2", "#3"... in creation order.
    auto add = [&](const std::string& name, const Component* c) {
        std::string key = name;
        for (int n = 2; std::any_of(out.begin(), out.end(), [&](const ControlRect& r) { return r.name == key; }); ++n)
            key = name + "#" + std::to_string(n);
        const Object* o = c->gameObject();
        Vec3 p = o->position();
        float w = o->width * view.scale, h = o->height * view.scale;
        out.push_back({key, view.toPixelX(p.x) - w / 2, view.toPixelY(p.y) - h / 2, w, h});
    };
    for (auto& [name, c] : names.found) {
        named.push_back(c);
        if (c->isActiveAndEnabled() && !c->gameObject()->destroyPending()) add(name, c);
    }
    for (Component* c : rt().components()) {
        auto* b = dynamic_cast<Button*>(c);
        if (!b || b->binding.empty() || !b->isActiveAndEnabled() || b->gameObject()->destroyPending()) continue;
        if (std::find(named.begin(), named.end(), c) == named.end()) add(b->binding, b);
    }
    return out;
}

void PointerRouter::down(const SceneDrawer& drawer, float x, float y) {
    if (pressing_) return;
    pressing_ = true;
    pressed_ = drawer.pick(x, y);
    if (pressed_.kind == HitKind::World) {
        worldHeld_ = true;
        queue_.push_back({Event::Down, drawer.view().toWorld(x, y)});
    }
}

void PointerRouter::move(const SceneDrawer& drawer, float x, float y) {
    if (worldHeld_ || !pressing_) queue_.push_back({Event::Move, drawer.view().toWorld(x, y)});
}

void PointerRouter::up(const SceneDrawer& drawer, float x, float y) {
    if (!pressing_) return;
    pressing_ = false;
    if (worldHeld_) {
        worldHeld_ = false;
        queue_.push_back({Event::Up, drawer.view().toWorld(x, y)});
        return;
    }
    Hit now = drawer.pick(x, y);
    if (pressed_.kind == HitKind::Control && now.kind == HitKind::Control) {
        if (Button* b = pressed_.button.get(); b && b == now.button.get()) {
            if (!onControl || !onControl(b, nullptr)) b->click();
        } else if (Toggle* t = pressed_.toggle.get(); t && t == now.toggle.get()) {
            if (!onControl || !onControl(nullptr, t)) t->click();
        }
    } else if ((pressed_.kind == HitKind::AdClose || pressed_.kind == HitKind::AdCard ||
                pressed_.kind == HitKind::BoardClose || pressed_.kind == HitKind::BoardWatch ||
                pressed_.kind == HitKind::Action) &&
               now.kind == pressed_.kind && now.index == pressed_.index) {
        drawer.overlayClick(now.kind, now.index);
    }
    pressed_ = Hit{};
}

void PointerRouter::activate(const SceneDrawer& drawer, const Hit& hit) {
    if (hit.kind == HitKind::Control) {
        if (Button* b = hit.button.get()) {
            if (!onControl || !onControl(b, nullptr)) b->click();
        } else if (Toggle* t = hit.toggle.get()) {
            if (!onControl || !onControl(nullptr, t)) t->click();
        }
    } else if (hit.kind != HitKind::World && hit.kind != HitKind::Blocked) {
        drawer.overlayClick(hit.kind, hit.index);
    }
}

bool PointerRouter::apply(Input& in) {
    bool transition = false;
    size_t used = 0;
    for (; used < queue_.size(); ++used) {
        const Event& e = queue_[used];
        if (e.type != Event::Move && transition) break;
        in.pointer = e.world;
        if (e.type == Event::Down) {
            in.pointerDown = true;
            inputHeld_ = true;
            transition = true;
        } else if (e.type == Event::Up) {
            in.pointerUp = true;
            inputHeld_ = false;
            transition = true;
        }
    }
    queue_.erase(queue_.begin(), queue_.begin() + long(used));
    in.pointerHeld = inputHeld_;
    return used > 0;
}

// The FNV-1a step over eight bytes, lowest first. Taking the bytes by shifting makes the result
// independent of the machine's byte order.
void HashCanvas::mix(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (v >> (8 * i)) & 0xff;
        hash_ *= 1099511628211ull;
    }
}

void HashCanvas::mixF(std::initializer_list<float> values) {
    for (float f : values) {
        uint32_t bits = 0;
        // Hashes the exact bits, so the smallest change in a coordinate counts, and 0 and -0
        // differ although they compare equal.
        std::memcpy(&bits, &f, sizeof bits);
        mix(bits);
    }
}

void HashCanvas::mixC(Color c) { mixF({c.r, c.g, c.b, c.a}); }

void HashCanvas::clear(Color c) {
    mix(1);
    mixC(c);
}
void HashCanvas::fillRect(float x, float y, float w, float h, Color c) {
    mix(2);
    mixF({x, y, w, h});
    mixC(c);
}
void HashCanvas::fillRoundRect(float x, float y, float w, float h, float radius, Color c) {
    mix(3);
    mixF({x, y, w, h, radius});
    mixC(c);
}
void HashCanvas::strokeRoundRect(float x, float y, float w, float h, float radius, float width, Color c) {
    mix(4);
    mixF({x, y, w, h, radius, width});
    mixC(c);
}
void HashCanvas::fillCircle(float cx, float cy, float r, Color c) {
    mix(5);
    mixF({cx, cy, r});
    mixC(c);
}
void HashCanvas::line(float x1, float y1, float x2, float y2, float width, Color c) {
    mix(6);
    mixF({x1, y1, x2, y2, width});
    mixC(c);
}
void HashCanvas::text(const std::string& utf8, float x, float cy, float px, Color c, Align align, bool bold) {
    mix(7);
    for (unsigned char ch : utf8) mix(ch);
    mixF({x, cy, px});
    mixC(c);
    mix(uint64_t(align) * 2 + (bold ? 1 : 0));
}
void HashCanvas::pushClip(float x, float y, float w, float h) {
    mix(8);
    mixF({x, y, w, h});
}
void HashCanvas::popClip() { mix(9); }
void HashCanvas::fillPolygon(const std::vector<Vec2>& points, Color c) {
    mix(10);
    for (const Vec2& p : points) mixF({p.x, p.y});
    mixC(c);
}

}  // namespace tu::draw
