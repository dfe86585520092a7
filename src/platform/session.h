// One run of the game: the process-wide state behind one boundary, stepped one fixed tick at a time.
//
// Model. A `Session` owns what is process-wide: the runtime and its handle table, the generators, the clock, the
// preference store, the installed outside services and the game's statics (the components' `instance` pointers,
// GameManager's members, the pool). Constructing one sets all of it up from its Config; destroying it tears it
// down through one registry (`Session::registerReset`), to which the game's own layer adds its statics. At most
// one Session exists at a time.
//
// Time. The game advances only in ticks of `kTickSeconds` of real time. A tick's input (`TickInput`) says
// everything the outside world did in it: events delivered before the frame (focus and pause changes, a
// control or operation called by name, a clock correction, a scene load) and the pointer and Back key as the
// frame sees them. Pointer positions are quantised to `kPointerQuanta` per world unit before the game sees
// them, so a recorded tick and its replay are the same tick. The outside services' answers are taken where
// the game asks for them (service_tap.h) and recorded in order with the ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/carry.h"
#include "platform/math.h"
#include "platform/pref_store.h"

namespace tu {

constexpr double kTickSeconds = 1.0 / 60;  // one tick of real time: the game's frame length everywhere
constexpr float kPointerQuanta = 500.f;    // pointer positions are whole 1/500ths of a world unit
/// A Load event's scene index for the main scene built afresh at a round's start (see Session::requestFreshRound).
constexpr int kFreshRoundScene = 999;

/// One quantised coordinate (world units), as the game sees it.
inline int32_t quantise(float v) {
    float q = v * kPointerQuanta;
    if (!(q == q)) return 0;  // NaN
    q = q < -1e6f ? -1e6f : (q > 1e6f ? 1e6f : q);
    return int32_t(q < 0 ? q - 0.5f : q + 0.5f);
}
inline float dequantise(int32_t q) { return float(q) / kPointerQuanta; }

/// Something the outside world did between two frames, delivered at the start of a tick.
struct TickEvent {
    enum Kind : uint8_t { Focus, Pause, Call, Clock, Load, Seed, Toggle };
    Kind kind = Focus;
    bool on = false;                  // Focus: gained; Pause: paused; Toggle: the toggle's new value
    std::string name;                 // Call: `Class.Operation` or a control's `Class.field`; Toggle: `Class.field`
    std::optional<int32_t> arg;       // Call: the integer argument
    int64_t value = 0;                // Clock: local seconds; Load: scene index; Seed: the board's new seed
    std::optional<std::string> text;  // Call: the text argument (never together with arg)
};

struct TickInput {
    std::vector<TickEvent> before;  // delivered in order before the frame
    bool frame = true;              // false: only `before` is delivered, no frame runs
    bool pointerDown = false, pointerHeld = false, pointerUp = false;
    Vec2 pointer;  // world units
    bool back = false;
};

/// What the game layer reports about the round after every tick (registered by the game, read by recorders).
struct RoundView {
    bool inRound = false;  // a round is being played (playing, paused, held, continue offer)
    bool over = false;     // the round ended: the lose popup is up, or Home left it
    int32_t score = 0;
    int32_t tier = 0;        // highest tier on the board this round (block ID + 1)
    int32_t startLevel = 0;  // the start level the menu picked
};

class Session;
class ServiceLog;
class ServiceSource;

/// Watches a session's ticks (the replay recorder). Called with every event before it is delivered, and with
/// every frame before it runs and after it ran.
class TickObserver {
public:
    virtual ~TickObserver() = default;
    virtual void event(const TickEvent& e) = 0;
    virtual void frameBegin(const TickInput& in) = 0;
    virtual void frameEnd(const RoundView& round) = 0;
    /// Where the services' answers go while this observer watches; none by default.
    virtual ServiceLog* serviceLog() { return nullptr; }
    /// The world is about to be torn down for a round's fresh start (it is still whole now).
    virtual void beforeFreshRound() {}
};

class Session {
public:
    enum class Services { Scripted, Installed, Replay };
    struct Config {
        std::unique_ptr<PrefStore> store;  // null: the store installed now stays (a new process has an empty one)
        std::optional<int64_t> clock;      // the local start time; none: the system's now
        uint64_t seed = 1;
        Services services = Services::Scripted;  // Installed: the front end set its own before
        ServiceSource* replay = nullptr;         // Replay: where the services' answers come from
        /// Runs a Call or Toggle event; false (with why) when the name or argument is refused.
        std::function<bool(const TickEvent& e, std::string& why)> call;
        /// Runs a Load event (the runner's `load` of a scene).
        std::function<bool(int index, std::string& why)> load;
        /// Every round starts in a world of its own (requestFreshRound); off, rounds start in place.
        bool freshRounds = false;
        /// What the first world built afresh takes over (a record's, when one is replayed).
        Carry carry;
    };

    explicit Session(Config cfg);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session* current();

    /// Steps one tick: each event of `in.before`, then (when in.frame) the services' deliveries and one frame.
    /// False, with why, when an event was refused; the rest of the tick then does not run.
    bool step(const TickInput& in, std::string* why = nullptr);

    /// Hands the store over (a restart keeps it for the next session); a fresh memory store takes its place.
    std::unique_ptr<PrefStore> takeStore();

    void setObserver(TickObserver* o);
    TickObserver* observer() const { return observer_; }
    /// The game layer's view of the round now.
    RoundView roundView() const;
    uint64_t ticks() const { return ticks_; }
    uint64_t seed() const { return seed_; }
    /// A Replay session goes on live (a round resumed): its answers come from the services the front end had
    /// installed, recorded for the observer from now on. Nothing happens in a session of another kind.
    void goLive();
    /// Reseeds the board's generator from inside a frame (a round dealt from a seed a service issued); seed()
    /// reports it from then on, as after a Seed event.
    void reseed(uint64_t s);
    /// How many times the board's generator was seeded since the session began (Seed events and reseed()).
    uint64_t reseeds() const { return reseeds_; }

    /// Fresh rounds. A round's record must replay on a session that has seen nothing before it, so in a session
    /// with `freshRounds` a round does not start in the world that asked for it: the game asks here instead (its
    /// carried values saved), and before the next tick, or at startPendingRound(), the world is torn down and the
    /// main scene built again through a Load of kFreshRoundScene, which starts the round. The store, the
    /// installed services, the clock, the observer and the tick count go on; a round is dealt from a seed of its
    /// own: the one in force while nothing has drawn from the board's generator yet, else its next draw.
    bool freshRounds() const { return cfg_.freshRounds; }
    void requestFreshRound(Carry carry);
    void startPendingRound();
    /// A round was asked for and its world is not built yet.
    bool roundPending() const { return pendingRound_.has_value(); }
    /// What the world being built afresh takes over.
    const Carry& carry() const { return cfg_.carry; }
    /// The round the score server issued for the session's next or current round (empty: an offline round); a
    /// record started from a world built afresh names it.
    void setRound(std::string id) { round_ = std::move(id); }
    const std::string& round() const { return round_; }

    /// The game layer's statics: `reset` runs when a session starts and when it ends, in registration order.
    static void registerReset(std::function<void()> reset);
    /// The game layer's view of the round, read after every frame.
    static void registerRoundView(std::function<RoundView()> view);

private:
    void restoreInstalledServices();  // the services the front end had installed before a replay's taps
    bool deliver(const TickEvent& e, std::string* why);

    Config cfg_;
    TickObserver* observer_ = nullptr;
    uint64_t ticks_ = 0;
    uint64_t seed_ = 1;
    uint64_t reseeds_ = 0;
    std::optional<Carry> pendingRound_;
    std::string round_;
    struct Tap;
    std::unique_ptr<Tap> tap_;
};

}  // namespace tu
