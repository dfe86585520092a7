// The web game's application: page setup, input callbacks, the repaint loop, lifecycle and the test hooks.
#include "frontends/web/web_app.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "frontends/draw/display_list.h"
#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/back_queue.h"
#include "frontends/midend/back_table.h"
#include "frontends/midend/game.h"
#include "frontends/midend/questions.h"
#include "frontends/midend/runner.h"
#include "frontends/midend/tick_loop.h"
#include "frontends/web/local_storage_store.h"
#include "frontends/web/page_services.h"
#include "frontends/web/web_audio.h"
#include "frontends/web/web_canvas.h"
#include "frontends/web/web_http.h"
#include "frontends/web/web_replays.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "platform/system.h"

// clang-format off
EM_JS(void, tu_page_resize, (), { TierupWeb.resize(); });
EM_JS(int, tu_view_width, (), { return TierupWeb.view.width; });
EM_JS(int, tu_view_height, (), { return TierupWeb.view.height; });
EM_JS(int, tu_view_dirty, (), { return TierupWeb.view.dirty ? 1 : 0; });
EM_JS(double, tu_view_dpr, (), { return TierupWeb.view.dpr; });
EM_JS(double, tu_view_left, (), { return TierupWeb.view.left; });
EM_JS(double, tu_view_top, (), { return TierupWeb.view.top; });
EM_JS(void, tu_page_want_back, (int want), { TierupWeb.wantBack(!!want); });
EM_JS(int, tu_page_take_back, (), { return TierupWeb.takeBack(); });
EM_JS(void, tu_page_open_url, (const char* url), { TierupWeb.openUrl(UTF8ToString(url)); });
EM_JS(void, tu_page_started, (int returning), { TierupWeb.started(!!returning); });
EM_JS(void, tu_page_first_content, (), { TierupWeb.firstContent(); });
EM_JS(void, tu_page_first_visible, (), { TierupWeb.firstVisible(); });
// clang-format on

namespace tu::web {
namespace {

constexpr double kMaxFrameTime = 0.1;  // after a stall the game goes on from where it was
constexpr double kNoticeSeconds = 6;   // how long the storage notice shows
// Shown once when the browser refuses to store the game (full, disabled, private mode): play goes on and
// the store keeps trying; what was stored before stays as it was.
constexpr const char* kStorageNoticeTitle = "Progress not saved";
constexpr const char* kStorageNoticeText = "This browser refuses to store the game";

double now() { return emscripten_get_now() / 1000.0; }

class App {
public:
    explicit App(const PageOptions& o) : opt_(o) {}
    void start();

    // Test hooks (window.tierup).
    std::string dump();
    int run(const std::string& line);
    const std::string& lastError() const { return error_; }
    void flush() { prefs().flush(); }
    std::string stats() const;
    // The page's replay file or download, and its leaving and coming back (pagehide, pageshow).
    void offerReplay(const uint8_t* data, size_t size, const std::string& error) {
        replays_->offer(data, size, error, now());
        wake();
    }
    void leavePage() { setHidden(true); }
    void showPage() { setHidden(false); }
    /// The phone held sideways: the page covers the game, which is away (pauses) until it is upright again.
    void setTurned(bool turned);

private:
    static void tickThunk(void* self) { static_cast<App*>(self)->tick(); }
    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self);
    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self);
    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self);
    static EM_BOOL onVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* self);

    void installPlatform();
    void listen();
    void tick();
    void stepFrame(double dt);
    bool render(bool force);  // true when the canvas was redrawn
    draw::Overlay overlay();
    void readView();
    void toOutput(double cssX, double cssY, float& px, float& py) const;
    void extendState(nlohmann::json& s) const;
    void setHidden(bool hidden);
    void setCalm(bool calm);
    void wake() {
        game_->pacer().wake(now());
        setCalm(false);
    }
    void followBack();
    midend::Runner& runner() { return game_->runner(); }
    midend::TickLoop& loop() { return game_->loop(); }
    bool watching() const { return replays_ && replays_->watching(); }
    void watchTap(float px, float py);

    PageOptions opt_;
    WebCanvas canvas_;
    draw::DisplayList frame_;     // the frame as calls, before anything is drawn
    draw::DamageTracker damage_;  // what differs from the picture on the canvas
    WebAudio audio_;
    draw::SceneDrawer drawer_;
    draw::PointerRouter router_;
    std::ostringstream out_, err_;
    std::unique_ptr<WebHttp> http_;  // when the page's server keeps the shared board
    std::unique_ptr<midend::Game> game_;
    std::unique_ptr<WebReplays> replays_;
    std::string error_, dumped_;
    int lineNo_ = 0;

    int width_ = 1, height_ = 1;
    double dpr_ = 1, left_ = 0, top_ = 0;
    midend::BackQueue back_{midend::Front::Web};
    MergeBuzz buzz_;
    LocalStorageStore* store_ = nullptr;
    bool contentShown_ = false;
    bool calm_ = false;  // the page rests: frames on a timer, ten a second
    bool wantBack_ = false, redrawn_ = true;
    bool visibleShown_ = false;  // a frame the player can see (no curtain over it) has been drawn
    long touchId_ = -1;          // the touch that is the primary pointer, -1 while none
    bool mouseDown_ = false;
    bool shareDown_ = false;  // the primary press began on SHARE
    double lastFrame_ = 0, storageNoticeUntil_ = 0;

    // Where the time goes (window.tierup.stats()): game frames, drawing, and the frames the canvas redrew.
    struct Stats {
        long frames = 0, presented = 0;
        double damagedPixels = 0;  // redrawn, summed over the frames
        double stepSeconds = 0, drawSeconds = 0, worstFrameSeconds = 0;
    } stats_;
};

void App::installPlatform() {
    setLogEcho(false);  // the game's lines stay in its log (and the dump), out of the browser's console
    auto store = std::make_unique<LocalStorageStore>();
    store_ = store.get();
    setPrefs(std::move(store));
    rt().audio = &audio_;
    System::setUrlOpener([](const std::string& url) { tu_page_open_url(url.c_str()); });
    GameServicesPackage::declareShareSheet(true);  // the share sheet, or the clipboard where there is none
    midend::Game::Config cfg;
    cfg.front = midend::Front::Web;
    cfg.scriptedServices = opt_.scriptedServices;  // then the runner installs its scripted ones
    if (opt_.hasSeed) cfg.seed = uint64_t(opt_.seed);
    cfg.out = &out_;
    cfg.err = &err_;
    game_ = std::make_unique<midend::Game>(cfg, router_);
    game_->setDrawer(&drawer_);
    game_->extendState = [this](nlohmann::json& s) { extendState(s); };
    game_->roundEnded = [this](const Replay& r) { replays_->roundEnded(r); };
    // The same local services as the desktop game: a simulated advertisement card and banner, a leaderboard
    // and reminders kept in the store. Attribution has no outbox in a browser: the in-memory default records
    // its events (they show in dump().events).
    if (!opt_.scriptedServices && pageHasScoreServer()) http_ = std::make_unique<WebHttp>();
    game_->installServices(http_.get(), System::setting("PLAYER_NAME", "Player"), "");
}

void App::start() {
    installPlatform();
    replays_ = std::make_unique<WebReplays>(*game_);
    // A page opened to watch a replay starts at the menu; the interrupted round waits for the next start. Every
    // round the page keeps as interrupted was kept as the page went away, so the one that comes back gets the
    // pause popup through a Back (one caught in a line's rise is paused once the line is up).
    std::string why;
    if (!opt_.replayInAddress && game_->resume(why)) {
        replays_->resumed();
        if (midend::resumedRoundWantsPause()) back_.press();
    } else {
        if (midend::Game::resumeFailureWorthTelling(why))
            logWarning("the interrupted round could not be resumed: " + why);
        game_->start();
    }
    game_->noticeDueReminder(now());
    if (LocalNotifications* notes = game_->notifications())
        showDueReminders(*notes);  // before the scene's start replaces the due one
    listen();
    readView();
    render(true);  // the first frame at once; the repaint loop takes over
    lastFrame_ = now();
    game_->pacer().start(lastFrame_);
    tu_page_started(prefs().getInt("Tut") != 0 ? 1 : 0);  // a player who has been here before
    emscripten_set_main_loop_arg(&App::tickThunk, this, 0, 0);
}

void App::listen() {
    const char* c = "#canvas";
    emscripten_set_touchstart_callback(c, this, 1, &App::onTouch);
    emscripten_set_touchmove_callback(c, this, 1, &App::onTouch);
    emscripten_set_touchend_callback(c, this, 1, &App::onTouch);
    emscripten_set_touchcancel_callback(c, this, 1, &App::onTouch);
    emscripten_set_mousedown_callback(c, this, 1, &App::onMouse);
    // Moves and the release are followed on the whole window, so a drag that leaves the canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, 1, &App::onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, 1, &App::onMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, 1, &App::onKey);
    emscripten_set_visibilitychange_callback(this, 1, &App::onVisibility);
}

void App::readView() {
    tu_page_resize();
    width_ = tu_view_width();
    height_ = tu_view_height();
    dpr_ = std::max(0.1, tu_view_dpr());
    drawer_.setPixelRatio(float(dpr_));
    left_ = tu_view_left();
    top_ = tu_view_top();
    game_->setDumpFrame({1 / dpr_, left_, top_, dpr_});
}

void App::toOutput(double cssX, double cssY, float& px, float& py) const {
    px = float((cssX - left_) * dpr_);
    py = float((cssY - top_) * dpr_);
}

// Touch: the first finger down is the primary pointer until it lifts; other fingers are ignored. Returning
// true stops the browser from scrolling, zooming and sending the same press again as mouse events.
EM_BOOL App::onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    App& a = *static_cast<App*>(self);
    a.wake();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        float px, py;
        a.toOutput(double(t.clientX), double(t.clientY), px, py);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (a.touchId_ >= 0 || a.mouseDown_) continue;
            a.touchId_ = t.identifier;
            if (a.watching()) continue;  // a replay's own controls answer the lift
            a.shareDown_ = onShare(a.drawer_, px, py);
            a.router_.down(a.drawer_, px, py);
        } else if (t.identifier == a.touchId_) {
            if (a.watching()) {
                if (type != EMSCRIPTEN_EVENT_TOUCHMOVE) a.touchId_ = -1;
                if (type == EMSCRIPTEN_EVENT_TOUCHEND) a.watchTap(px, py);
            } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
                a.router_.move(a.drawer_, px, py);
            } else {  // end or cancel
                a.touchId_ = -1;
                if (type == EMSCRIPTEN_EVENT_TOUCHEND && a.shareDown_ && onShare(a.drawer_, px, py))
                    shareScore();  // inside the tap, where the browser allows a share sheet
                a.router_.up(a.drawer_, px, py);
            }
        }
    }
    // A cancel cannot be prevented; claiming it only earns a console complaint.
    return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
}

EM_BOOL App::onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    App& a = *static_cast<App*>(self);
    a.wake();
    if (a.touchId_ >= 0) return EM_FALSE;
    float px, py;
    a.toOutput(double(e->clientX), double(e->clientY), px, py);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        if (e->button != 0 || a.mouseDown_) return EM_FALSE;
        a.mouseDown_ = true;
        if (a.watching()) return EM_TRUE;
        a.shareDown_ = onShare(a.drawer_, px, py);
        a.router_.down(a.drawer_, px, py);
        return EM_TRUE;
    }
    if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        if (e->button != 0 || !a.mouseDown_) return EM_FALSE;
        a.mouseDown_ = false;
        if (a.watching()) {
            a.watchTap(px, py);
            return EM_FALSE;
        }
        if (a.shareDown_ && onShare(a.drawer_, px, py)) shareScore();
        a.router_.up(a.drawer_, px, py);
        return EM_FALSE;
    }
    if (!a.watching()) a.router_.move(a.drawer_, px, py);
    return EM_FALSE;
}

// While a replay plays, a tap reaches only its own controls: the round on screen is the record's.
void App::watchTap(float px, float py) {
    if (draw::Hit h = drawer_.pick(px, py); h.kind == draw::HitKind::Action) drawer_.overlayClick(h.kind, h.index);
}

EM_BOOL App::onKey(int, const EmscriptenKeyboardEvent* e, void* self) {
    if (!e->repeat && static_cast<App*>(self)->replays_->key(e->key)) {
        static_cast<App*>(self)->wake();
        return EM_TRUE;
    }
    if (std::strcmp(e->key, "Escape") != 0 && std::strcmp(e->key, "GoBack") != 0 &&
        std::strcmp(e->key, "BrowserBack") != 0)
        return EM_FALSE;
    static_cast<App*>(self)->wake();
    if (!e->repeat) static_cast<App*>(self)->back_.press();
    return EM_TRUE;
}

// Delivered at once, between frames: the browser stops repainting a hidden page, so this is the last word
// the game gets before it may be closed.
EM_BOOL App::onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    static_cast<App*>(self)->setHidden(e->hidden != 0);
    return EM_FALSE;
}

// The phone held sideways, the page hidden: raw events for the front ends' one away rule (midend/away_policy.h),
// which pauses the game while the page covers it and gives it back with its clock resynced.
void App::setTurned(bool turned) {
    bool was = game_->away().away();
    game_->report(midend::AwayPolicy::Cause::Sideways, turned);
    if (was && !game_->away().away()) lastFrame_ = now();
}

void App::setHidden(bool hidden) {
    bool shown = game_->away().holds(midend::AwayPolicy::Cause::Hidden) && !hidden;
    game_->report(midend::AwayPolicy::Cause::Hidden, hidden);
    if (hidden) {
        replays_->hidden();  // a phone may discard a hidden page without another word
        prefs().flush();
    }
    if (shown) {
        lastFrame_ = now();
        if (LocalNotifications* notes = game_->notifications())
            showDueReminders(*notes);  // the player is back: a reminder due meanwhile shows now
    }
}

void App::stepFrame(double dt) {
    for (int n = tu_page_take_back(); n > 0; --n) back_.press();
    midend::BackDo own = back_.deliver(drawer_, loop(), game_->backScreens());
    if (own == midend::BackDo::LeaveReplay || own == midend::BackDo::CloseGame) replays_->leave();
    if (replays_->beforeFrame(now())) damage_.invalidate();
    game_->frame(dt);
    buzz_.afterFrame();
    followBack();
}

// The page holds a history entry while Back belongs to the game. On the menu that depends on what is drawn
// (a panel open over it), so it is looked at again only when the picture changed.
void App::followBack() {
    if (watching() || !midend::onMenu() || back_.pending() > 0)
        wantBack_ = true;
    else if (redrawn_ || wantBack_)
        wantBack_ = back_.wanted(game_->backScreens());
    tu_page_want_back(wantBack_ ? 1 : 0);
}

// A repaint (or, while the page rests, a timer): a frame when the front ends' one pacing says one is due.
void App::tick() {
    if (game_->away().unseen()) return;
    double t = now();
    if (!game_->pacer().due(t)) return;  // faster screens: at most 60 frames a second
    stepFrame(std::clamp(t - lastFrame_, 0.0, kMaxFrameTime));
    lastFrame_ = t;
    double stepped = now();
    readView();
    bool redrawn = render(false);
    redrawn_ = redrawn;
    game_->pacer().ran(t, redrawn, back_.pending() > 0);
    setCalm(game_->pacer().idle(now()));
    double drawn = now();
    audio_.update(!redrawn);  // clips are made in frames that drew nothing
    ++stats_.frames;
    stats_.stepSeconds += stepped - t;
    stats_.drawSeconds += drawn - stepped;
    stats_.worstFrameSeconds = std::max(stats_.worstFrameSeconds, now() - t);
}

void App::setCalm(bool calm) {
    if (calm == calm_) return;
    calm_ = calm;
    if (calm)
        emscripten_set_main_loop_timing(EM_TIMING_SETTIMEOUT, int(midend::Pacer::kIdlePeriod * 1000));
    else
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

std::string App::stats() const {
    nlohmann::json j = {{"frames", stats_.frames},
                        {"presented", stats_.presented},
                        {"damagedPixels", stats_.damagedPixels},
                        {"canvasPixels", double(width_) * height_},
                        {"stepMs", stats_.stepSeconds * 1000},
                        {"drawMs", stats_.drawSeconds * 1000},
                        {"worstFrameMs", stats_.worstFrameSeconds * 1000}};
    return j.dump();
}

draw::Overlay App::overlay() {
    draw::Overlay o;
    replays_->addActions(o);
    o.noticeTitle = replays_->notice(now(), &o.noticeText);
    if (!game_->hasLocalServices()) return o;
    // A board entry's "watch" plays its record as a replay file is played, from the next frame.
    game_->addServiceOverlays(o, now(), [this](int64_t, Replay r) { replays_->offer(std::move(r), "board"); });
    if (store_ && store_->takeRefusal()) storageNoticeUntil_ = now() + kNoticeSeconds;
    if (now() < storageNoticeUntil_) {
        o.noticeTitle = kStorageNoticeTitle;
        o.noticeText = kStorageNoticeText;
    }
    return o;
}

// The frame is drawn as calls first; only the areas that differ from the picture on the canvas are replayed
// onto it (the 2D canvas keeps its pixels, except after a resize or a lost context: then all of it).
bool App::render(bool force) {
    draw::Overlay o = overlay();
    game_->drawn(o);
    canvas_.beginFrame(width_, height_);
    frame_.begin(canvas_);
    drawer_.draw(frame_, &o);
    if (force || tu_view_dirty()) damage_.invalidate();
    const std::vector<draw::Rect>& rects = damage_.update(frame_);
    if (rects.empty()) return false;
    for (const draw::Rect& r : rects) {
        frame_.replay(canvas_, r);
        stats_.damagedPixels += double(r.area());
    }
    canvas_.present();
    ++stats_.presented;
    bool redrawn = true;
    // The first picture of the game itself (the menu, even under the curtain), as against an empty one.
    // The first picture the player can see: the page keeps its loading screen until then, never a black one.
    // (More than the empty view's own calls: its clear, its ground and its clip.)
    if (redrawn && !visibleShown_ && drawer_.coverAlpha() < 0.5f && frame_.calls().size() > 4) {
        visibleShown_ = true;
        tu_page_first_visible();
    }
    if (redrawn && !contentShown_ && !draw::shownControls(drawer_.view()).empty()) {
        contentShown_ = true;
        tu_page_first_content();
    }
    return redrawn;
}

// The page's own part of the state ("screen", "controls", "server" and "watch" are the front ends' common parts, in
// CSS pixels of the page here).
void App::extendState(nlohmann::json& s) const {
    s["page"] = {{"notice", now() < storageNoticeUntil_ ? kStorageNoticeTitle : replays_->notice(now())},
                 {"backWanted", wantBack_},
                 {"backPending", back_.pending()},
                 {"away", game_->away().away()},
                 {"pauses", game_->away().pauses()},
                 {"calm", calm_}};
    replays_->addState(s);
}

std::string App::dump() { return runner().state().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

int App::run(const std::string& line) {
    error_.clear();
    if (!midend::Runner::isFramelessCommand(line)) {
        error_ = "only commands that run no frame are accepted here: " + line;
        return int(midend::Runner::ScriptError);
    }
    std::istringstream words(line);
    std::string first;
    words >> first;
    if ((first == "ads" || first == "signin") && !opt_.scriptedServices) {
        error_ = "'" + first + "' drives the scripted services: open the page with ?services=scripted";
        return int(midend::Runner::ScriptError);
    }
    err_.str("");
    midend::Runner::Result r = runner().runLine(line, ++lineNo_);
    error_ = err_.str();
    while (!error_.empty() && error_.back() == '\n') error_.pop_back();
    return int(r);  // like the game's own writes, reaching localStorage at the next flush (save, hiding, leaving)
}

App* gApp = nullptr;

}  // namespace

PageOptions PageOptions::fromQuery(const std::string& query) {
    PageOptions o;
    std::string q = !query.empty() && query[0] == '?' ? query.substr(1) : query;
    std::istringstream in(q);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq), value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        if (key == "replay") {
            o.replayInAddress = !value.empty();  // fetched and checked by the page (glue.js)
        } else if (key == "services") {
            o.scriptedServices = value == "scripted";
        } else if (key == "seed" && !value.empty()) {
            char* end = nullptr;
            unsigned long long v = std::strtoull(value.c_str(), &end, 10);
            if (end && *end == '\0') {
                o.hasSeed = true;
                o.seed = v;
            }
        }
    }
    return o;
}

void startApp(const PageOptions& options) {
    gApp = new App(options);  // lives as long as the page
    gApp->start();
}

}  // namespace tu::web

// The page's entry points (glue.js): window.tierup.dump(), run(line), stats(), and the flush when the page
// goes.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tu_web_dump() {
    static std::string text;
    text = tu::web::gApp ? tu::web::gApp->dump() : "null";
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE int tu_web_run(const char* line) {
    return tu::web::gApp ? tu::web::gApp->run(line ? line : "") : int(tu::midend::Runner::ScriptError);
}

EMSCRIPTEN_KEEPALIVE const char* tu_web_error() {
    return tu::web::gApp ? tu::web::gApp->lastError().c_str() : "the game is not running";
}

EMSCRIPTEN_KEEPALIVE const char* tu_web_stats() {
    static std::string text;
    text = tu::web::gApp ? tu::web::gApp->stats() : "null";
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void tu_web_flush() {
    if (tu::web::gApp) tu::web::gApp->flush();
}

// A replay the page read (a picked file, a download from its address), or why it has none (`error` not empty).
EMSCRIPTEN_KEEPALIVE void tu_web_offer_replay(const uint8_t* data, int size, const char* error) {
    if (tu::web::gApp) tu::web::gApp->offerReplay(data, size_t(size > 0 ? size : 0), error ? error : "");
}

// The page goes (pagehide): as hidden, whether or not the browser said so first; back from the page cache
// (pageshow), as shown.
EMSCRIPTEN_KEEPALIVE void tu_web_leave() {
    if (tu::web::gApp) tu::web::gApp->leavePage();
}

EMSCRIPTEN_KEEPALIVE void tu_web_show() {
    if (tu::web::gApp) tu::web::gApp->showPage();
}

// The phone turned sideways (1) or upright again (0): the page covers the game meanwhile, so it is away as when hidden.
EMSCRIPTEN_KEEPALIVE void tu_web_turned(int turned) {
    if (tu::web::gApp) tu::web::gApp->setTurned(turned != 0);
}
}
