// The core both front ends share: the game's session and runner, its services, where rounds go, when it is away,
// the pacing of its frames, the overlays of the services and the common parts of the dump.
//
// Model. A front end makes one Game, installs the services it can offer (the local stand-ins always, the shared
// board over its own HTTP client when it has a server, attribution to a file where it has a disk), and starts it:
// the interrupted round resumed, the live game, or a record watched. It then only translates its platform: input
// reaches the PointerRouter and the loop, raw away events go to report(), each frame's measured time to frame(),
// and each drawn overlay to drawn(). The Game decides what follows from them, the same way on every platform.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "frontends/draw/scene_drawer.h"
#include "frontends/draw/server_board_overlay.h"
#include "frontends/midend/away_policy.h"
#include "frontends/midend/back_table.h"
#include "frontends/midend/dump_parts.h"
#include "frontends/midend/kept_rounds.h"
#include "frontends/midend/pacing.h"
#include "frontends/midend/round_routing.h"
#include "frontends/midend/runner.h"
#include "frontends/midend/tick_loop.h"
#include "frontends/midend/watch_switch.h"
#include "platform/http_client.h"
#include "platform/replay.h"

namespace tu {
class LocalAds;
class LocalAttribution;
class LocalGameServices;
class LocalNotifications;
class ServerGameServices;
}  // namespace tu

namespace tu::midend {

class Game {
public:
    struct Config {
        Front front = Front::Desktop;
        /// The runner's scripted services in place of the local ones (the page's `?services=scripted`).
        bool scriptedServices = false;
        std::optional<uint64_t> seed;  // the board's generator; random when not given
        std::ostream* out = nullptr;   // the runner's output and errors (dumps, script messages)
        std::ostream* err = nullptr;
    };
    Game(Config cfg, draw::PointerRouter& router);
    ~Game();

    /// Installs the local services, the shared board over `http` (when given) as the game services in use, and
    /// attribution to the outbox file `attributionOutbox` (when given; else the in-memory default records it).
    /// Nothing with scripted services: the runner installs its own.
    void installServices(HttpClient* http, const std::string& playerName, const std::string& attributionOutbox);
    /// The attribution outbox file in `dataDir` (the front end's data folder; "" for the working directory).
    static std::string attributionOutbox(const std::string& dataDir);
    /// Ends the runner and takes the services away again (the game closing).
    void shutdown();

    /// The round that quitting (or a hidden page) interrupted, played again and going on live with the focus back.
    /// False with why when there is none or it does not replay; `why` is then worth telling only when
    /// resumeFailureWorthTelling(why).
    bool resume(std::string& why);
    static bool resumeFailureWorthTelling(const std::string& why);
    /// Starts the live game, or watches `watch` as a replay file is watched (what the game was opened for).
    void start(std::optional<Replay> watch = std::nullopt);

    /// The front end's own parts of the dump, after the common ones.
    std::function<void(nlohmann::json&)> extendState;
    /// A live round ended, after it was kept and offered to the board.
    std::function<void(const Replay&)> roundEnded;

    Play& play() { return *play_; }
    Runner& runner() { return play_->runner(); }
    TickLoop& loop() { return play_->loop(); }
    bool started() const { return play_ && play_->started(); }
    bool watching() { return started() && runner().watching(); }
    /// Asking for a replay and leaving it, switched between frames.
    WatchSwitch& watches() { return *watches_; }

    /// A raw away event of the platform (see AwayPolicy); its steps reach the game and the ad service at once.
    void report(AwayPolicy::Cause cause, bool on);
    const AwayPolicy& away() const { return away_; }
    /// One frame's real time: a game frame when the game is not away, else the card's own clock while it counts.
    void frame(double seconds);
    Pacer& pacer() { return pacer_; }

    /// The services' screens over the game: the card and banner, the local or the shared board (its "watch" calls
    /// `watchEntry`), and the reminder that was due at start while `now` is before the notice's end.
    void addServiceOverlays(draw::Overlay& o, double now, draw::WatchEntry watchEntry);
    /// Shows the reminder due at start for a few seconds from `now`, when one is due.
    void noticeDueReminder(double now);
    /// The overlay about to be drawn: the dump names the front end's controls and the board's lines by it.
    void drawn(const draw::Overlay& o);
    const DrawnLast& drawnLast() const { return drawn_; }
    /// How the dump's coordinates relate to the drawing (see DumpFrame); before every frame.
    void setDumpFrame(const DumpFrame& f) { frame_ = f; }
    void setDrawer(const draw::SceneDrawer* drawer) { drawer_ = drawer; }

    /// What Back may close now (the services' screens, a replay being watched), for backStep().
    BackScreens backScreens() {
        bool w = watching();
        return {ads_.get(), localBoard_.get(), serverBoard_.get(), w, w && play_->watchingKept()};
    }
    LocalNotifications* notifications() { return notifications_.get(); }
    bool hasLocalServices() const { return ads_ != nullptr; }

    static constexpr double kNoticeSeconds = 6;  // how long a reminder that came due shows at start

private:
    std::unique_ptr<Runner> makeRunner(std::optional<Replay> watch, std::unique_ptr<PrefStore> store, bool resume);
    void apply(const std::vector<AwayPolicy::Step>& steps);
    void followCard();

    Config cfg_;
    draw::PointerRouter& router_;
    std::unique_ptr<Play> play_;
    std::unique_ptr<WatchSwitch> watches_;
    std::unique_ptr<LocalAds> ads_;
    std::unique_ptr<LocalGameServices> localBoard_;
    std::unique_ptr<ServerGameServices> serverBoard_;
    std::unique_ptr<LocalAttribution> attribution_;
    std::unique_ptr<LocalNotifications> notifications_;
    AwayPolicy away_;
    Pacer pacer_;
    const draw::SceneDrawer* drawer_ = nullptr;
    DrawnLast drawn_;
    DumpFrame frame_;
    double noticeUntil_ = 0;
};

}  // namespace tu::midend
