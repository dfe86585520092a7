// The scene drawer: draws the runtime's current scene onto a Canvas, and tells what a pointer press reaches.
//
// Model. Every front end draws through this one drawer; it knows the widgets of platform/widgets.h, not the
// game. The scene is walked from tu::rt().roots(): parents before children, siblings by Object::layer and
// then by creation; inactive objects and their subtrees are skipped. Each object's widgets are drawn at its
// world position with its width and height (world units), mapped into a 9:16 view that shows x in [-3.6, 3.6]
// and y in [-6.4, 6.4] and is letterboxed inside the output. The fade cover (a root object with a FadeScreen
// and an Image) is drawn last and over the whole output, bars included; the platform's overlay
// (advertisements, a reminder), which is no part of the scene, goes over that.
//
// Picking uses the frame drawn last, so a click reaches what the player saw: the topmost active Button or
// Toggle whose rectangle holds the point; an Image marked raycastTarget swallows the click for what lies
// under it; otherwise the press goes to the world (tu::Input, in world units), where blocks are pressed and
// dragged. The PointerRouter turns the front end's raw pointer events into those outcomes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontends/draw/canvas.h"
#include "platform/handle.h"
#include "platform/math.h"

namespace tu {
class Button;
class Toggle;
class Text;
class Object;
struct Input;
}  // namespace tu

namespace tu::draw {

/// Where the world lands in the output: world (x, y) is at pixel (originX + scale·x, originY − scale·y).
struct View {
    static constexpr float kHalfW = 3.6f, kHalfH = 6.4f;  // the world extent shown, 9:16
    int width = 0, height = 0;                            // output pixels
    float originX = 0, originY = 0;                       // pixel of the world origin
    float scale = 1;                                      // pixels per world unit

    /// The largest 9:16 view centred in an output of width × height pixels.
    static View fit(int width, int height);
    float toPixelX(float x) const { return originX + scale * x; }
    float toPixelY(float y) const { return originY - scale * y; }
    Vec2 toWorld(float px, float py) const { return {(px - originX) / scale, (originY - py) / scale}; }
    float left() const { return originX - scale * kHalfW; }
    float top() const { return originY - scale * kHalfH; }
    float viewWidth() const { return 2 * kHalfW * scale; }
    float viewHeight() const { return 2 * kHalfH * scale; }
};

/// What the platform itself shows over the game (advertisements, a reminder), filled in by the front end
/// from its services before each frame.
struct Overlay {
    bool card = false;                // a full-screen advertisement card
    std::string cardTitle;            // e.g. "Rewarded video"
    std::string cardText;             // a line under the title
    std::string cardStatus;           // the countdown line, e.g. "Reward in 12 s"
    float secondsLeft = 0;            // shown on the close control while it is not live
    bool closable = false;            // whether the close control is live
    std::function<void()> close;      // a click on the live close control
    std::function<void()> clickCard;  // a click on the advertisement itself
    bool banner = false;              // a banner strip along the bottom of the view
    std::string bannerText;
    bool board = false;                                      // the high-score board of the local game services
    std::vector<std::string> boardLines;                     // "1.  1,240  Player" ... best first
    std::string boardEmpty = "No scores yet: play a round";  // said in place of the lines when there are none
    std::function<void()> closeBoard;                        // a click anywhere on the board closes it
    std::vector<std::function<void()>> boardWatch;           // by line: a "watch" control on that line, when set
    std::string noticeTitle;                                 // a reminder shown at the top of the view while not empty
    std::string noticeText;
    /// The front end's own controls (e.g. "watch best round"), a row of labelled pills low in the view.
    struct Action {
        std::string label;
        std::function<void()> run;
        bool chosen = false;  // drawn marked: the choice in force among its neighbours (a replay's speed)
    };
    std::vector<Action> actions;
    bool actionsAtTop = false;  // the row goes along the top of the view instead (over a popup's dimmed header)
    /// A recorded round is being watched: the view carries a "REPLAY" mark with the speed (or "PAUSED", when the
    /// first action reads "play"), the round's own controls are drawn as the dead controls they are, no banner
    /// shows, and the actions go where they hide neither the round's counters nor its board (replay_bar.h).
    bool replay = false;
    int replaySpeed = 1;  // 0 while paused
};

/// A short text rising from a world point and fading, e.g. the "+N" of a merge; times on the runtime's clock.
struct Floater {
    Vec2 at;
    std::string text;
    double startedAt = 0;
};

/// What the front end asks the drawer to stress in the next frames, beyond what the scene holds: the control
/// under a press (drawn pressed in), the block being dragged (lifted, with a shadow), objects in danger
/// (a pulsing warning colour over them) and floating texts. Filled each frame; see GameEmphasis in
/// game_emphasis.h.
struct Emphasis {
    Handle<Button> pressedButton;
    Handle<Toggle> pressedToggle;
    Handle<Object> lifted;
    std::vector<Handle<Object>> warn;
    std::vector<Floater> floaters;
};

enum class HitKind { World, Control, Blocked, AdClose, AdCard, BoardClose, BoardWatch, Action };

struct Hit {
    HitKind kind = HitKind::World;
    Handle<Button> button;  // set for a Control that is a button
    Handle<Toggle> toggle;  // set for a Control that is a toggle
    int index = -1;         // BoardWatch: the board's line; Action: its index in Overlay::actions
};

/// A shown control and its rectangle in output pixels (left, top, width, height).
struct ControlRect {
    std::string name;
    float x = 0, y = 0, w = 0, h = 0;
};

class SceneDrawer {
public:
    /// Draws the current scene, then the overlay if given, over the whole canvas.
    void draw(Canvas& canvas, const Overlay* overlay = nullptr);
    /// The view of the frame drawn last.
    const View& view() const { return view_; }
    /// What a press at output pixel (x, y) reaches in the frame drawn last.
    Hit pick(float x, float y) const;
    /// Runs the overlay's action for a click on its close control (AdClose), on its card (AdCard), on the board
    /// (BoardClose), on a board line's watch control (BoardWatch, with the line) or on one of its actions (Action,
    /// with its index).
    void overlayClick(HitKind kind, int index = -1) const;
    /// What the next frames stress (kept until set again).
    void setEmphasis(Emphasis e) { emphasis_ = std::move(e); }
    /// Output pixels per CSS pixel (a phone's device pixel ratio, a desktop's scale); 0, the default, leaves
    /// controls and overlay texts at their drawn sizes.
    void setPixelRatio(float ratio) { ratio_ = std::max(0.f, ratio); }
    /// The least width and height, in output pixels, of the area a press on a control reaches (44 CSS pixels):
    /// a control drawn smaller takes presses over that much around its centre.
    float minTarget() const { return 44 * ratio_; }
    /// The least size, in output pixels, of the overlay's own texts (12.5 CSS pixels).
    float minText() const { return 12.5f * ratio_; }
    const Emphasis& emphasis() const { return emphasis_; }

    // Drawing state of one walk; public for the drawing helpers in scene_drawer.cpp only.
    struct Target {
        float x0, y0, x1, y1;  // pixels
        HitKind kind;
        Handle<Button> button;
        Handle<Toggle> toggle;
        int index = -1;
    };
    void addTarget(const Target& t) { targets_.push_back(t); }
    /// A control's target, grown about its centre to the least hit size where it is drawn smaller.
    void addControlTarget(Target t);
    const std::vector<Target>& targets() const { return targets_; }
    /// The text to show for a Text widget: a number that went up counts up to its new value over
    /// kCountSeconds of real time (score and coin counters); anything else as it stands.
    static constexpr double kCountSeconds = 0.4;
    std::string shownText(const Text& t);
    /// canvas.textWidth, remembered: a screen measures the same strings every frame.
    float textWidth(Canvas& canvas, const std::string& text, float px, bool bold);

    /// Keyboard focus: moves to the next (step 1) or previous (-1) control of the frame drawn last, in reading
    /// order (rows top to bottom, each left to right), wrapping around; from none, to the first or the last.
    /// The focused control is drawn with a ring from the next frame on.
    void moveFocus(int step);
    /// The focused control as pick() would answer a press on it; kind World when none is focused or it is gone.
    Hit focused() const;
    /// How opaque the fade curtain was over the frame drawn last (0 when none was drawn).
    float coverAlpha() const { return coverAlpha_; }
    /// The frame drawn last is a replay's: the scene's controls are drawn dimmed (a tap on them does nothing).
    bool replaying() const { return replaying_; }

private:
    std::vector<const Target*> focusable() const;
    bool isFocus(const Target& t) const;
    void drawFocus(Canvas& canvas);

    View view_;
    float ratio_ = 0;
    float coverAlpha_ = 0;
    struct {
        HitKind kind = HitKind::World;
        Handle<Button> button;
        Handle<Toggle> toggle;
        int index = -1;
    } focus_;
    bool replaying_ = false;
    std::vector<Target> targets_;  // in drawing order: the last one is on top
    std::function<void()> adClose_, adClick_, boardClose_;
    std::vector<std::function<void()>> boardWatch_;
    std::vector<std::function<void()>> actions_;
    std::unordered_map<std::string, float> widths_;
    Emphasis emphasis_;
    struct Count {
        int64_t from = 0, to = 0;
        double since = 0;
    };
    std::unordered_map<const Text*, Count> counts_;
};

/// Where the tutorial's hand points `t` seconds into its hint for a drag from world point a to b: it rests on
/// a for kHandRest, goes up to the row above both ends, across and down (straight to a neighbour on the same
/// row), at kHandSpeed cells a second, holds on b for kHandHold, and starts again.
constexpr float kHandRest = 0.6f, kHandSpeed = 2.2f, kHandHold = 0.6f;
Vec2 handPath(Vec2 a, Vec2 b, float t);

/// Every shown (active, enabled) Button and Toggle of the scene that a component names through inspect(),
/// keyed "Class.field" (classes with one instance in the scene, as the headless runner names them), and
/// every other shown Button with a binding, keyed by its binding ("Class.Operation"; "#2", "#3"... for
/// further controls with the same binding). Rectangles in pixels.
std::vector<ControlRect> shownControls(const View& view);

/// The primary pointer of a front end: presses on controls click them when released over the same control,
/// presses on the world reach tu::Input, at most one press or release per frame so that a quick click still
/// gives the game a frame with the pointer down. Coordinates are output pixels.
class PointerRouter {
public:
    void down(const SceneDrawer& drawer, float x, float y);
    void move(const SceneDrawer& drawer, float x, float y);
    void up(const SceneDrawer& drawer, float x, float y);
    /// Before a frame: hands queued pointer events to `in`. Returns true when something was handed over.
    bool apply(Input& in);
    bool held() const { return worldHeld_; }
    /// Activates a control as a completed tap on it would (the keyboard's Return and Space on the focused control).
    void activate(const SceneDrawer& drawer, const Hit& hit);
    /// When set, a completed tap on a control is handed here instead of clicking it (the tick loop delivers it
    /// as the next tick's event, so a replay sees it too); returning false clicks it after all.
    std::function<bool(Button*, Toggle*)> onControl;
    /// The control a press in progress went to (kind World when none).
    const Hit& pressed() const { return pressed_; }

private:
    struct Event {
        enum Type { Down, Move, Up } type;
        Vec2 world;
    };
    std::vector<Event> queue_;
    Hit pressed_;
    bool pressing_ = false;   // a press is in progress (on anything)
    bool worldHeld_ = false;  // the press went to the world
    bool inputHeld_ = false;  // the held state as handed to the runtime
};

/// A canvas that draws nothing and hashes every call, so a front end can tell whether a frame would look the
/// same as the one on screen without rasterising it. Text is measured through `measure`.
class HashCanvas final : public Canvas {
public:
    explicit HashCanvas(Canvas& measure) : measure_(measure) {}
    uint64_t hash() const { return hash_; }

    void size(int& w, int& h) const override { measure_.size(w, h); }
    void clear(Color c) override;
    void fillRect(float x, float y, float w, float h, Color c) override;
    void fillRoundRect(float x, float y, float w, float h, float radius, Color c) override;
    void strokeRoundRect(float x, float y, float w, float h, float radius, float width, Color c) override;
    void fillCircle(float cx, float cy, float r, Color c) override;
    void line(float x1, float y1, float x2, float y2, float width, Color c) override;
    void text(const std::string& utf8, float x, float cy, float px, Color c, Align align, bool bold) override;
    float textWidth(const std::string& utf8, float px, bool bold) override {
        return measure_.textWidth(utf8, px, bold);
    }
    void pushClip(float x, float y, float w, float h) override;
    void popClip() override;
    /// A whole polygon at once (a real canvas fills it row by row).
    void fillPolygon(const std::vector<Vec2>& points, Color c) override;

private:
    void mix(uint64_t v);
    void mixF(std::initializer_list<float> v);
    void mixC(Color c);
    Canvas& measure_;
    uint64_t hash_ = 1469598103934665603ull;
};

}  // namespace tu::draw
