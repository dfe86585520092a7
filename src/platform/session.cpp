// The session: set-up and tear-down of the process-wide state, and the one tick.
#include "platform/session.h"

#include <cassert>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/runtime.h"
#include "platform/scripted_services.h"
#include "platform/service_tap.h"
#include "platform/services.h"
#include "platform/system.h"
#include "platform/widgets.h"

namespace tu {

namespace {
Session* active = nullptr;

std::vector<std::function<void()>>& resets() {
    static std::vector<std::function<void()>> r;
    return r;
}
std::function<RoundView()>& roundViewHook() {
    static std::function<RoundView()> v;
    return v;
}

// Everything a world has before its first frame: no objects, no input, the game's statics as a new process has
// them. `outside`: no queued service work, no sounds and fresh ids for service subscriptions either, as a new
// process has; a world built afresh for a round keeps all three (a live answer on its way, this tick's sounds not
// played yet, the ids the services still hold).
void resetWorld(bool outside) {
    std::vector<std::string> sounds = std::move(rt().soundsPlayed);
    rt().reset();
    rt().input() = Input{};
    if (outside) {
        clearMainThreadQueue();
        ServiceEventIds::next = 0;
    } else {
        rt().soundsPlayed = std::move(sounds);
    }
    System::clearLastUrl();
    firedTriggers().clear();
    for (auto& r : resets()) r();
}
}  // namespace

// The taps are installed for the session's whole life, over the services the front end installed.
struct Session::Tap {
    std::unique_ptr<ServiceTaps> taps;
    // The services installed before a replay's taps, put back when the session goes live.
    AdsService* ads = nullptr;
    GameServicesPackage* games = nullptr;
    AttributionService* attribution = nullptr;
    NotificationService* notifications = nullptr;
};

void Session::registerReset(std::function<void()> reset) { resets().push_back(std::move(reset)); }
void Session::registerRoundView(std::function<RoundView()> view) { roundViewHook() = std::move(view); }
Session* Session::current() { return active; }

Session::Session(Config cfg) : cfg_(std::move(cfg)), seed_(cfg_.seed), tap_(std::make_unique<Tap>()) {
    assert(!active && "one session at a time");
    active = this;
    resetWorld(true);
    if (cfg_.services == Services::Scripted) resetScriptedServices();
    if (cfg_.store) setPrefs(std::move(cfg_.store));
    // The clock advances with the ticks only, so a recorded round sees the same dates when it is replayed.
    Clock::set(cfg_.clock ? *cfg_.clock : (Clock::useSystem(), Clock::now()));
    Random::seed(seed_);
    if (cfg_.services == Services::Replay) {
        assert(cfg_.replay);
        tap_->ads = &adsService();
        tap_->games = &gameServices();
        tap_->attribution = &attributionService();
        tap_->notifications = &notificationService();
        tap_->taps = installReplayTaps(*cfg_.replay);
    } else {
        tap_->taps = installRecordingTaps();
    }
}

Session::~Session() {
    prefs().flush();
    rt().reset();  // components end while the services and the store they may use are still there
    tap_->taps.reset();
    // A replay's taps stood in for the front end's services; the sessions after this one play on those again.
    if (cfg_.services == Services::Replay) restoreInstalledServices();
    resetWorld(true);
    if (cfg_.services == Services::Scripted) resetScriptedServices();
    active = nullptr;
}

void Session::setObserver(TickObserver* o) {
    observer_ = o;
    if (tap_->taps) tap_->taps->setLog(o ? o->serviceLog() : nullptr);
}

std::unique_ptr<PrefStore> Session::takeStore() {
    prefs().flush();
    std::unique_ptr<PrefStore> mine = std::make_unique<MemoryPrefStore>();
    swapPrefs(mine);
    return mine;
}

void Session::restoreInstalledServices() {
    setAdsService(tap_->ads);
    setGameServices(tap_->games);
    setAttributionService(tap_->attribution);
    setNotificationService(tap_->notifications);
}

void Session::goLive() {
    if (cfg_.services != Services::Replay) return;
    tap_->taps.reset();
    restoreInstalledServices();
    cfg_.services = Services::Installed;
    cfg_.replay = nullptr;
    tap_->taps = installRecordingTaps();
    tap_->taps->setLog(observer_ ? observer_->serviceLog() : nullptr);
}

void Session::reseed(uint64_t s) {
    ++reseeds_;
    seed_ = s;
    Random::seed(seed_);
}

RoundView Session::roundView() const { return roundViewHook() ? roundViewHook()() : RoundView{}; }

bool Session::deliver(const TickEvent& e, std::string* why) {
    std::string reason;
    bool ok = true;
    switch (e.kind) {
        case TickEvent::Focus:
            rt().applicationFocus(e.on);
            break;
        case TickEvent::Pause:
            rt().applicationPause(e.on);
            break;
        case TickEvent::Clock:
            Clock::set(e.value);
            break;
        case TickEvent::Seed:
            seed_ = uint64_t(e.value);
            ++reseeds_;
            Random::seed(seed_);
            break;
        case TickEvent::Call:
        case TickEvent::Toggle:
            ok = cfg_.call ? cfg_.call(e, reason) : (reason = "no operations in this session", false);
            break;
        case TickEvent::Load:
            ok = cfg_.load ? cfg_.load(int(e.value), reason) : (reason = "no scenes in this session", false);
            break;
    }
    if (!ok && why) *why = reason;
    return ok;
}

void Session::requestFreshRound(Carry carry) {
    if (!pendingRound_) pendingRound_ = std::move(carry);  // the first of two in one tick wins
}

void Session::startPendingRound() {
    if (!pendingRound_) return;
    if (observer_) observer_->beforeFreshRound();
    cfg_.carry = std::move(*pendingRound_);
    pendingRound_.reset();
    prefs().flush();
    resetWorld(false);
    // A round is dealt from a seed of its own: the session's while nothing has drawn from it yet, else the next
    // draw of the generator.
    Pcg32 unused;
    unused.seed(seed_);
    if (!(Random::state() == unused)) reseed(Random::next());
    TickInput in;
    in.frame = false;
    in.before.push_back({TickEvent::Load, false, {}, {}, kFreshRoundScene, {}});
    std::string why;
    if (!step(in, &why)) logWarning("the round's world could not be built: " + why);
}

bool Session::step(const TickInput& in, std::string* why) {
    startPendingRound();
    for (const TickEvent& e : in.before) {
        if (observer_) observer_->event(e);
        if (!deliver(e, why)) return false;
    }
    if (!in.frame) return true;
    TickInput q = in;
    q.before.clear();
    q.pointer = {dequantise(quantise(in.pointer.x)), dequantise(quantise(in.pointer.y))};
    if (observer_) observer_->frameBegin(q);
    Input& ri = rt().input();
    ri.pointerDown = q.pointerDown;
    ri.pointerHeld = q.pointerHeld;
    ri.pointerUp = q.pointerUp;
    ri.pointer = q.pointer;
    ri.backDown = q.back;
    tickServices();
    rt().frame(kTickSeconds);
    ++ticks_;
    if (observer_) observer_->frameEnd(roundView());
    return true;
}

}  // namespace tu
