// The desktop game's application: SDL window and events, the runtime's frames, drawing, pacing and shutdown.
#include "frontends/desktop/app.h"
#include "frontends/desktop/screen_scale.h"

#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frontends/desktop/curl_http.h"
#include "frontends/desktop/png_writer.h"
#include "frontends/desktop/sdl_audio.h"
#include "frontends/desktop/sdl_canvas.h"
#include "frontends/draw/display_list.h"
#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/back_queue.h"
#include "frontends/midend/back_table.h"
#include "frontends/midend/game.h"
#include "frontends/midend/game_emphasis.h"
#include "frontends/midend/questions.h"
#include "frontends/midend/records.h"
#include "frontends/midend/runner.h"
#include "frontends/midend/tick_loop.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "platform/synth.h"
#include "platform/system.h"
#include "platform/widgets.h"

namespace tu::desktop {
namespace {

constexpr double kMaxFrameTime = 0.25;  // a stall longer than this is not fast-forwarded
constexpr int kVsyncProbeFrames = 30;   // presents timed before trusting that vsync paces the loop

double now() { return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency()); }

// SIGUSR1 asks for the state dump (--dump-on-exit's file) at the next frame: a look at a game in live play.
volatile sig_atomic_t dumpAsked = 0;
void askDump(int) { dumpAsked = 1; }

class AudioAdapter final : public AudioBackend {
public:
    explicit AudioAdapter(SdlAudio& a) : audio_(a) {}
    void play(int sourceId, const std::string& clip, float volume, bool loop) override {
        audio_.play(clip, volume, loop, sourceId);
    }
    void stop(int sourceId) override { audio_.stop(sourceId); }

private:
    SdlAudio& audio_;
};

// The saved game holds the shared board's sign-in token once the player signs in there: the store and SQLite's
// side files are made readable by their owner only.
void keepToOwner(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::string p = path + suffix;
        if (chmod(p.c_str(), S_IRUSR | S_IWUSR) != 0 && *suffix == '\0')
            std::fprintf(stderr, "tierup: could not make %s private to its owner\n", p.c_str());
    }
}

// Opens a URL with the desktop's opener, never through a shell: the URL is one argument of xdg-open. The
// intermediate child exits at once, so the opener is adopted by init and no zombie is left behind.
void openWithDesktop(const std::string& url) {
    pid_t child = fork();
    if (child < 0) {
        logWarning("could not start xdg-open");
        return;
    }
    if (child == 0) {
        if (fork() == 0) {
            const char* argv[] = {"xdg-open", url.c_str(), nullptr};
            execvp("xdg-open", const_cast<char* const*>(argv));
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// The user's data directory for this game ($XDG_DATA_HOME/tierup/ on Linux), with a trailing slash; "" when
// there is none (the files then go to the working directory).
std::string dataDirectory() {
    char* p = SDL_GetPrefPath("", "tierup");
    if (!p) {
        std::fprintf(stderr, "tierup: no user data directory (%s); saving in the working directory\n", SDL_GetError());
        return "";
    }
    std::string dir = p;
    SDL_free(p);
    return dir;
}

// The default window: 9:16, at most 540 x 960 points (pixels times the screen's scale) and 85 % of the usable
// height of the screen it opens on (the first), so it fits a 768-pixel laptop screen with its panels.
void fitToScreen(int& w, int& h, float scale) {
    h = int(float(h) * scale);
    w = int(float(w) * scale);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) return;
    int fit = std::min(h, int(usable.h * 0.85));
    if (usable.w > 0) fit = std::min(fit, usable.w * 16 / 9);
    h = std::max(320, fit);
    w = h * 9 / 16;
}

// The game's debug log, appended to tierup.log in the data directory as frames go by; the terminal sees it
// only with --verbose. The in-memory log (and with it the runner's dump) keeps every line either way.
class LogFile {
public:
    void open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) std::fprintf(stderr, "tierup: cannot write the log %s\n", path.c_str());
    }
    ~LogFile() {
        if (file_) std::fclose(file_);
    }
    void flushNew() {
        const std::vector<std::string>& lines = peekLog();
        if (written_ > lines.size()) written_ = 0;  // the log was drained (a script's dump): what is left is new
        if (!file_ || written_ == lines.size()) {
            written_ = lines.size();
            return;
        }
        for (; written_ < lines.size(); ++written_) std::fprintf(file_, "%s\n", lines[written_].c_str());
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
    size_t written_ = 0;
};

class App {
public:
    explicit App(const Options& o) : opt_(o) {}
    ~App();
    int run();

private:
    bool openWindow();
    void installPlatform();
    bool startGame();
    void runScript();
    void liveLoop();
    void pumpEvents();
    void watchKey(const SDL_Keysym& key);
    void focusKey(const SDL_Keysym& key);
    float pixelRatio() const;
    void handleEvent(const SDL_Event& e);
    void pointerAt(float wx, float wy, float& px, float& py) const;
    void stepFrame(double dt);
    draw::Overlay overlay();
    void away(midend::AwayPolicy::Cause cause, bool on);
    void escape();
    void deliverBack();
    bool render();
    void pace(bool presented);
    bool saveScreenshot();
    void writeDump();
    void shutdown();
    void switchWatch();
    void extendState(nlohmann::json& s);
    midend::Runner& runner() { return game_->runner(); }
    midend::TickLoop& loop() { return game_->loop(); }
    midend::Play& play() { return game_->play(); }

    Options opt_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlCanvas> canvas_;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<AudioAdapter> audioBackend_;
    std::unique_ptr<CurlHttp> http_;  // with --server: the shared board's client
    draw::SceneDrawer drawer_;
    draw::PointerRouter router_;
    std::unique_ptr<midend::Game> game_;
    midend::BackQueue back_{midend::Front::Desktop};
    draw::DisplayList frame_;        // the frame being drawn, as calls
    draw::DamageTracker damage_;     // what differs from the picture on screen
    midend::GameEmphasis emphasis_;  // pressed, lifted, in danger, "+N"
    bool keepsPixels_ = false;       // the software renderer: the window surface keeps the last picture
    LogFile log_;

    bool quit_ = false, inScript_ = false, dirty_ = true;
    bool offscreenDriver_ = false;  // dummy/offscreen video: nothing to wait on but the clock
    float displayScale_ = 1;        // pixels per point of the screen the window opened on
    SDL_FingerID finger_ = 0;
    bool fingerDown_ = false;
    double lastFrame_ = 0, liveStart_ = 0;
    bool vsyncClaimed_ = false, vsyncWorks_ = false;
    int presentsTimed_ = 0;
    double presentTime_ = 0;
};

App::~App() { shutdown(); }

bool App::openWindow() {
    // The software renderer straight onto the window's surface: the same pixels everywhere, and no GPU
    // driver loaded, which keeps start-up quick and memory small. SDL_RENDER_DRIVER in the environment wins.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");     // a frame's spans run as one command queue at the flush
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive as fingers only, not twice
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tierup: SDL could not start: %s\n", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    offscreenDriver_ = driver && (std::string(driver) == "dummy" || std::string(driver) == "offscreen");
    int w = opt_.width, h = opt_.height;
    displayScale_ = screenScale();
    if (!opt_.sizeGiven) fitToScreen(w, h, displayScale_);
    window_ = SDL_CreateWindow("Tierup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        std::fprintf(stderr, "tierup: no window: %s\n", SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 180, 320);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        std::fprintf(stderr, "tierup: no renderer: %s\n", SDL_GetError());
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        vsyncClaimed_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        keepsPixels_ = info.name && std::string(info.name) == "software";
    }
    // Something on screen at once; the game's first frame follows when everything is loaded.
    SDL_SetRenderDrawColor(renderer_, 5, 6, 10, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    canvas_ = std::make_unique<SdlCanvas>(renderer_);
    return true;
}

void App::installPlatform() {
    setLogEcho(opt_.verbose);
    std::string dir = dataDirectory();
    log_.open(dir + "tierup.log");
    std::string prefsPath = opt_.prefsPath.empty() ? dir + "prefs.db" : opt_.prefsPath;
    setPrefs(std::make_unique<SqlitePrefStore>(prefsPath));
    std::fprintf(stderr, "tierup: the saved game is kept in %s\n", prefsPath.c_str());

    audio_ = std::make_unique<SdlAudio>();
    if (audio_->open()) {
        audioBackend_ = std::make_unique<AudioAdapter>(*audio_);
        rt().audio = audioBackend_.get();
    } else {
        audio_.reset();  // closes SDL's audio again, so no device watcher keeps running for a silent game
    }
    // AudioSource::isPlaying needs each clip's length; a low rate gives the same length for little work.
    for (const std::string& name : synthClipNames()) {
        Clip c = synthesizeClip(name, 8000);
        if (c.sampleRate > 0) setClipLength(name, double(c.samples.size()) / c.sampleRate);
    }
    System::setUrlOpener(openWithDesktop);

    midend::Game::Config cfg;
    cfg.front = midend::Front::Desktop;
    cfg.seed = opt_.seed;
    cfg.out = &std::cout;
    cfg.err = &std::cerr;
    game_ = std::make_unique<midend::Game>(cfg, router_);
    game_->setDrawer(&drawer_);
    game_->extendState = [this](nlohmann::json& s) { extendState(s); };
    if (!opt_.server.empty()) {
        http_ = std::make_unique<CurlHttp>(opt_.server);
        keepToOwner(prefsPath);
    }
    std::string outboxDir = dir.empty() ? "" : dir.substr(0, dir.size() - 1);
    game_->installServices(http_.get(), System::setting("PLAYER_NAME", "Player"),
                           midend::Game::attributionOutbox(outboxDir));
}

// The desktop's own parts of the dump: the texts of the frame drawn last, with where each stands (its centre
// line's start, its size).
void App::extendState(nlohmann::json& s) {
    nlohmann::json drawn = nlohmann::json::array();
    for (const draw::DisplayList::Call& c : frame_.calls())
        if (c.op == draw::DisplayList::Call::Text)
            drawn.push_back({{"text", c.text}, {"at", {c.f[0], c.f[1]}}, {"px", c.f[2]}});
    s["drawn"] = drawn;
}

bool App::startGame() {
    std::optional<Replay> watch;
    if (!opt_.replayPath.empty()) {
        std::string why;
        watch = midend::readReplayFile(opt_.replayPath, why);
        if (!watch) {
            std::fprintf(stderr, "tierup: cannot watch %s: %s\n", opt_.replayPath.c_str(), why.c_str());
            return false;
        }
    }
    // A round that quitting interrupted comes back where it was, paused; a script starts from the menu.
    std::string why;
    if (watch || !opt_.scriptPath.empty() || !game_->resume(why)) {
        if (midend::Game::resumeFailureWorthTelling(why))
            std::fprintf(stderr, "tierup: the interrupted round could not be resumed: %s\n", why.c_str());
        game_->start(std::move(watch));
    } else if (midend::resumedRoundWantsPause()) {
        back_.press();  // the pause popup over the round as it was (one caught in a line's rise, once it is up)
    }
    // A reminder that came due while the game was closed shows once, now.
    game_->noticeDueReminder(now());
    // A first walk without drawing, so the state and picking know the screen before the first frame.
    draw::HashCanvas probe(*canvas_);
    drawer_.draw(probe, nullptr);
    return true;
}

// A replay chosen (a kept round, a board entry), or left, between frames: never from inside the click that asked.
void App::switchWatch() {
    if (game_->watches().beforeFrame(now())) dirty_ = true;
}

void App::runScript() {
    std::ifstream in(opt_.scriptPath);
    if (!in) {
        std::fprintf(stderr, "tierup: cannot read the script %s\n", opt_.scriptPath.c_str());
        return;
    }
    inScript_ = true;
    runner().afterFrame = [this] {
        pumpEvents();
        deliverBack();
        if (quit_) return;  // the rest of the command runs without drawing, then the game ends
        pace(render());
    };
    std::string line;
    int n = 0;
    while (!quit_ && std::getline(in, line)) {
        midend::Runner::Result r = runner().runLine(line, ++n);
        if (r != midend::Runner::Ok) {
            std::fprintf(stderr, "tierup: the script stopped at line %d (%s); live play goes on\n", n,
                         r == midend::Runner::ExpectFailed ? "an expect failed" : "script error");
            break;
        }
    }
    runner().afterFrame = nullptr;
    inScript_ = false;
}

// Output pixels per point of the user interface: what the system scales a window by (on a high-DPI display that
// asks for it), times the screen's own scale where the system leaves points as pixels (X11).
float App::pixelRatio() const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    float system = float(ow) / float(std::max(1, ww));
    return system > 1.01f ? system : displayScale_;
}

void App::pointerAt(float wx, float wy, float& px, float& py) const {
    // Mouse positions are in window points; drawing is in output pixels (they differ on high-DPI screens).
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    px = wx * float(ow) / float(std::max(1, ww));
    py = wy * float(oh) / float(std::max(1, wh));
}

void App::handleEvent(const SDL_Event& e) {
    float px = 0, py = 0;
    game_->pacer().wake(now());
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    away(midend::AwayPolicy::Cause::Unfocused, false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    away(midend::AwayPolicy::Cause::Unfocused, true);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    away(midend::AwayPolicy::Cause::Minimised, true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    away(midend::AwayPolicy::Cause::Minimised, false);
                    break;
                default:
                    dirty_ = true;
                    break;  // exposed, resized, shown: draw again
            }
            break;
        case SDL_KEYDOWN:
            if (e.key.repeat) break;
            if (runner().watching()) {
                watchKey(e.key.keysym);
                break;
            }
            if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE || e.key.keysym.scancode == SDL_SCANCODE_AC_BACK) {
                escape();
            } else if ((e.key.keysym.mod & KMOD_CTRL) && (e.key.keysym.sym == SDLK_q || e.key.keysym.sym == SDLK_w)) {
                quit_ = true;
            } else {
                focusKey(e.key.keysym);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            if (e.type == SDL_MOUSEBUTTONUP && runner().watching() && e.button.button == SDL_BUTTON_LEFT) {
                // Watching, a click reaches only the front end's own controls (leaving a kept round).
                pointerAt(float(e.button.x), float(e.button.y), px, py);
                if (draw::Hit h = drawer_.pick(px, py); h.kind == draw::HitKind::Action)
                    drawer_.overlayClick(h.kind, h.index);
            }
            if (inScript_ || runner().watching()) break;
            Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
            if (which == SDL_TOUCH_MOUSEID) break;
            if (e.type == SDL_MOUSEMOTION) {
                pointerAt(float(e.motion.x), float(e.motion.y), px, py);
                router_.move(drawer_, px, py);
            } else if (e.button.button == SDL_BUTTON_LEFT) {
                pointerAt(float(e.button.x), float(e.button.y), px, py);
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    router_.down(drawer_, px, py);
                else
                    router_.up(drawer_, px, py);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (inScript_ || runner().watching()) break;
            // The first finger down is the primary pointer until it lifts; others are ignored.
            if (e.type == SDL_FINGERDOWN && fingerDown_) break;
            if (e.type != SDL_FINGERDOWN && (!fingerDown_ || e.tfinger.fingerId != finger_)) break;
            int ow = 1, oh = 1;
            SDL_GetRendererOutputSize(renderer_, &ow, &oh);
            px = e.tfinger.x * float(ow);
            py = e.tfinger.y * float(oh);
            if (e.type == SDL_FINGERDOWN) {
                fingerDown_ = true;
                finger_ = e.tfinger.fingerId;
                router_.down(drawer_, px, py);
            } else if (e.type == SDL_FINGERMOTION) {
                router_.move(drawer_, px, py);
            } else {
                fingerDown_ = false;
                router_.up(drawer_, px, py);
            }
            break;
        }
        case SDL_APP_WILLENTERBACKGROUND:
            away(midend::AwayPolicy::Cause::Minimised, true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            away(midend::AwayPolicy::Cause::Minimised, false);
            break;
        default:
            break;
    }
}

// Escape is Back: queued, and handed out before the next frame as the front ends' one Back table says
// (midend/back_queue.h): a replay is left (a replay file's game closes), the advertisement card swallows it (only
// its close control closes it, as with a real advertisement), an open board, panel or popup closes (the pause
// popup resumes, the continue popup declines, the lose popup goes home), and in a round it is the game's back
// key, which pauses. While a script runs the game's own screens are the script's: only a replay takes it then.
void App::escape() {
    if (inScript_ && !runner().watching()) return;
    back_.press();
}

void App::deliverBack() {
    midend::BackDo own = back_.deliver(drawer_, loop(), game_->backScreens());
    if (own == midend::BackDo::LeaveReplay) game_->watches().askLeave();
    if (own == midend::BackDo::CloseGame) quit_ = true;
}

// The keyboard on menus, popups and panels: Tab and Shift+Tab move the focus ring over the controls on screen,
// Return and Space press the focused one as a click would (from no focus, they first show the ring on the first).
void App::focusKey(const SDL_Keysym& key) {
    if (inScript_) return;
    if (key.sym == SDLK_TAB) {
        drawer_.moveFocus(key.mod & KMOD_SHIFT ? -1 : 1);
    } else if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER || key.sym == SDLK_SPACE) {
        draw::Hit h = drawer_.focused();
        if (h.kind == draw::HitKind::World)
            drawer_.moveFocus(1);
        else
            router_.activate(drawer_, h);
    } else {
        return;
    }
    dirty_ = true;
}

// Watching a replay: 1, 2 and 4 choose the speed, space pauses and goes on, Escape (or closing) leaves: a kept
// round back to the menu, a replay file the game.
void App::watchKey(const SDL_Keysym& key) {
    bool leave = key.scancode == SDL_SCANCODE_ESCAPE || key.scancode == SDL_SCANCODE_AC_BACK || key.sym == SDLK_q;
    if ((key.mod & KMOD_CTRL) && (key.sym == SDLK_q || key.sym == SDLK_w))
        quit_ = true;  // Ctrl+Q closes the game, as everywhere else
    else if (leave)
        escape();  // the one Back table: leaves a round watched inside the game, closes a replay file's game
    else if (key.sym >= 0 && key.sym < 128)  // SDL names the printable keys by their characters
        midend::watchKey(loop(), char(key.sym));
    dirty_ = true;
}

void App::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
}

// The card, the window minimised or sent to the background, the focus elsewhere: the game's one away rule
// (midend/away_policy.h) decides what the game hears. Coming back redraws.
void App::away(midend::AwayPolicy::Cause cause, bool on) {
    game_->report(cause, on);
    if (!on) dirty_ = true;
}

// One frame's real time: a game frame, or while the card has the screen only the card's clock.
void App::stepFrame(double dt) {
    bool card = game_->away().holds(midend::AwayPolicy::Cause::Card);
    game_->frame(dt);
    if (card != game_->away().holds(midend::AwayPolicy::Cause::Card)) dirty_ = true;
}

draw::Overlay App::overlay() {
    // Before every frame: the window may have moved to another screen or been resized since the last.
    drawer_.setPixelRatio(pixelRatio());
    draw::Overlay o;
    midend::WatchSwitch& watches = game_->watches();
    watches.addActions(o, [this] { quit_ = true; });  // drawn in a script too, clicked only live
    o.noticeTitle = watches.notice(now(), &o.noticeText);
    // A board entry's "watch" plays its record as a kept round is played, from the next frame.
    game_->addServiceOverlays(o, now(), [&watches](int64_t, Replay r) { watches.ask(std::move(r), "board"); });
    game_->drawn(o);
    return o;
}

// Draws the frame as calls, then rasterises and presents only the areas that differ from the picture on
// screen (all of it when the window asked to be drawn again). With the software renderer the window surface
// keeps its pixels, so only those areas are drawn and sent to the display; another renderer's back buffer
// is undefined after a present, so a changed frame is drawn whole there. True when it presented.
bool App::render() {
    draw::Overlay o = overlay();
    drawer_.setEmphasis(emphasis_.next(router_));
    frame_.begin(*canvas_);
    drawer_.draw(frame_, &o);
    if (dirty_) damage_.invalidate();
    const std::vector<draw::Rect>& rects = damage_.update(frame_);
    if (rects.empty()) return false;
    double t0 = 0;
    if (keepsPixels_) {
        std::vector<SDL_Rect> update;
        for (const draw::Rect& r : rects) {
            frame_.replay(*canvas_, r);
            update.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        }
        SDL_RenderFlush(renderer_);
        t0 = now();
        if (SDL_UpdateWindowSurfaceRects(window_, update.data(), int(update.size())) != 0) SDL_RenderPresent(renderer_);
    } else {
        frame_.replay(*canvas_, {0, 0, frame_.width(), frame_.height()});
        t0 = now();
        SDL_RenderPresent(renderer_);
    }
    if (vsyncClaimed_ && presentsTimed_ < kVsyncProbeFrames) {
        presentTime_ += now() - t0;
        if (++presentsTimed_ == kVsyncProbeFrames) vsyncWorks_ = presentTime_ / kVsyncProbeFrames > 0.004;
    }
    dirty_ = false;
    return true;
}

// Waits for the next frame's time, as the front ends' one pacing (midend/pacing.h) sets it. A present that
// waited for vsync has done the waiting already; otherwise the wait sleeps, at rest in SDL's event wait, which
// also wakes for input and brings the next frame at once.
void App::pace(bool presented) {
    midend::Pacer& pacer = game_->pacer();
    double t = now();
    pacer.ran(t, presented, inScript_);
    if (presented && vsyncWorks_) {
        pacer.waitedForDisplay(t);
        return;
    }
    bool idle = pacer.idle(t);
    for (;;) {
        double left = pacer.nextFrame() - now();
        if (left < 0.0005) break;
        int ms = std::max(1, int(left * 1000));
        if (offscreenDriver_ || !idle) {
            // No display to wait on, or frames at full rate: input waits for the next frame anyway, and a
            // plain sleep costs one system call where SDL's event wait pumps the display's queue twice.
            SDL_Delay(Uint32(std::max(1, int(left * 1000 + 0.5))));
            if (!idle) break;
        } else if (SDL_WaitEventTimeout(nullptr, ms)) {
            pumpEvents();  // an event wakes the pacer: the next frame is due at once
            if (quit_) return;
        }
    }
}

bool App::saveScreenshot() {
    int w = 0, h = 0;
    canvas_->size(w, h);
    draw::Overlay o = overlay();
    drawer_.draw(*canvas_, &o);
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) == 0;
    SDL_RenderPresent(renderer_);
    std::string error = ok ? "" : SDL_GetError();
    if (ok) ok = writePng(opt_.screenshotPath, w, h, pixels.data(), w * 4, error);
    if (!ok) std::fprintf(stderr, "tierup: screenshot not saved: %s\n", error.c_str());
    return ok;
}

void App::liveLoop() {
    lastFrame_ = liveStart_ = now();
    game_->pacer().start(lastFrame_);
    while (!quit_) {
        pumpEvents();
        if (!game_->away().unseen()) deliverBack();
        if (quit_) break;
        if (game_->away().unseen()) {
            // Minimised: no frames until the window comes back (the wait wakes for the restore event).
            SDL_WaitEventTimeout(nullptr, 500);
            lastFrame_ = now();
            game_->pacer().start(lastFrame_);
            loop().resync();
            continue;
        }
        switchWatch();
        double t = now();
        stepFrame(std::clamp(t - lastFrame_, 0.0, kMaxFrameTime));
        log_.flushNew();
        lastFrame_ = t;
        if (dumpAsked) {
            dumpAsked = 0;
            writeDump();
        }
        if (!opt_.screenshotPath.empty() && t - liveStart_ >= opt_.after) {
            saveScreenshot();
            quit_ = true;
            break;
        }
        pace(render());
    }
}

// The state as the runner dumps it, written whole to a side file and renamed, so a reader never sees half of it.
void App::writeDump() {
    if (!game_ || !game_->started() || opt_.dumpPath.empty()) return;
    std::string tmp = opt_.dumpPath + ".part";
    std::ofstream out(tmp, std::ios::trunc);
    out << runner().state().dump() << "\n";
    out.close();
    if (!out || std::rename(tmp.c_str(), opt_.dumpPath.c_str()) != 0)
        std::fprintf(stderr, "tierup: could not write %s\n", opt_.dumpPath.c_str());
}

void App::shutdown() {
    // The window goes first: the player sees the game close at once, whatever the rest takes.
    if (window_) SDL_HideWindow(window_);
    writeDump();
    opt_.dumpPath.clear();
    // Closing the game ends the round in play: its record is kept as the last round, marked as interrupted.
    if (game_ && game_->started()) play().keepInterrupted();
    prefs().flush();
    log_.flushNew();
    // The scene and then the services go while the audio and the store they may still use are alive.
    if (game_) game_->shutdown();
    game_.reset();
    rt().reset();
    rt().audio = nullptr;
    audioBackend_.reset();
    audio_.reset();
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
}

int App::run() {
    if (!openWindow()) return 1;
    if (!opt_.dumpPath.empty()) signal(SIGUSR1, askDump);
    installPlatform();
    if (!startGame()) return 1;
    if (!opt_.scriptPath.empty()) runScript();
    if (!quit_) liveLoop();
    return 0;
}

}  // namespace

int runApp(const Options& options) {
    App app(options);
    return app.run();
}

}  // namespace tu::desktop
