// Recording and replaying taps over the four outside services.
#include "platform/service_tap.h"

#include <map>
#include <vector>

#include "platform/services.h"

namespace tu {

namespace {

// Every advertising event with the form of its arguments: V none, B bool, P placement, E error, S instance id,
// SE instance id and error, C offer-wall credits (recorded without their values: nothing reads them), I
// impression. The position in this list is the event's code in a record; append only.
// (clang-format 14 lays this list out differently on each pass.)
// clang-format off
#define TU_AD_EVENTS(X)                                                                                            \
    X(rewardedVideoAdOpened, V) X(rewardedVideoAdClosed, V) X(rewardedVideoAvailabilityChanged, B)                 \
    X(rewardedVideoAdStarted, V) X(rewardedVideoAdEnded, V) X(rewardedVideoAdRewarded, P)                          \
    X(rewardedVideoAdShowFailed, E) X(rewardedVideoAdClicked, P) X(rewardedVideoAdOpenedDemandOnly, S)             \
    X(rewardedVideoAdClosedDemandOnly, S) X(rewardedVideoAdLoadedDemandOnly, S)                                    \
    X(rewardedVideoAdRewardedDemandOnly, S) X(rewardedVideoAdShowFailedDemandOnly, SE)                             \
    X(rewardedVideoAdClickedDemandOnly, S) X(rewardedVideoAdLoadFailedDemandOnly, SE) X(offerwallClosed, V)        \
    X(offerwallOpened, V) X(offerwallShowFailed, E) X(offerwallAdCredited, C) X(getOfferwallCreditsFailed, E)      \
    X(offerwallAvailable, B) X(interstitialAdReady, V) X(interstitialAdLoadFailed, E)                              \
    X(interstitialAdShowSucceeded, V) X(interstitialAdShowFailed, E) X(interstitialAdClicked, V)                   \
    X(interstitialAdOpened, V) X(interstitialAdClosed, V) X(interstitialAdReadyDemandOnly, S)                      \
    X(interstitialAdLoadFailedDemandOnly, SE) X(interstitialAdShowFailedDemandOnly, SE)                            \
    X(interstitialAdClickedDemandOnly, S) X(interstitialAdOpenedDemandOnly, S) X(interstitialAdClosedDemandOnly, S) \
    X(bannerAdLoaded, V) X(bannerAdLoadFailed, E) X(bannerAdClicked, V) X(bannerAdScreenPresented, V)              \
    X(bannerAdScreenDismissed, V) X(bannerAdLeftApplication, V) X(impressionSuccess, I)
// clang-format on

enum AdEventCode : uint8_t {
// Each row of the list becomes an enumerator numbered from 0 in list order:
// k_rewardedVideoAdOpened is 0, k_rewardedVideoAdClosed is 1. The same list also generates the
// subscriptions, the replay switch and the names, so these agree on the codes.
#define TU_CODE(name, kind) k_##name,
    TU_AD_EVENTS(TU_CODE)
#undef TU_CODE
        kSignedInChanged,
    // One past the last code. The 41 advertising events take 0 to 40 and kSignedInChanged takes
    // 41, which makes this 42.
    kEventCount
};

// Packing each argument form into a record and back.
struct Pack {
    ServiceEventRecord r;
    // The overload is picked by the types of an event's arguments, so the subscribing macro can
    // write Pack(code)(a...).r for every form. Fields an overload does not fill keep the defaults
    // of ServiceEventRecord.
    explicit Pack(uint8_t code) { r.code = code; }
    Pack& operator()() { return *this; }
    Pack& operator()(bool b) {
        r.flag = b;
        return *this;
    }
    Pack& operator()(const AdPlacement& p) {
        r.text1 = p.placementName;
        r.text2 = p.rewardName;
        r.number = p.rewardAmount;
        return *this;
    }
    Pack& operator()(const AdError& e) {
        r.number = e.code;
        r.text1 = e.description;
        return *this;
    }
    // The instance id goes into text2, since the form with both an id and an error needs text1 for
    // the error's description.
    Pack& operator()(const std::string& s) {
        r.text2 = s;
        return *this;
    }
    Pack& operator()(const std::string& s, const AdError& e) {
        r.text2 = s;
        // The id is in text2 and the error overload fills number and text1, so the two share one
        // record without overlap.
        return (*this)(e);
    }
    Pack& operator()(const OfferwallCredits&) { return *this; }
    Pack& operator()(const AdImpressionData& d) {
        r.text1 = d.text;
        r.text2 = d.allData;
        return *this;
    }
};

// The fire functions undo Pack: each must read the same fields that the matching overload wrote.
// The letters after "fire" are the form names of the event list, because TU_FIRE pastes them
// together.
void fireV(ServiceEvent<>& e, const ServiceEventRecord&) { e.fire(); }
void fireB(ServiceEvent<bool>& e, const ServiceEventRecord& r) { e.fire(r.flag); }
void fireP(ServiceEvent<AdPlacement>& e, const ServiceEventRecord& r) {
    e.fire(AdPlacement{r.text1, r.text2, r.number});
}
void fireE(ServiceEvent<AdError>& e, const ServiceEventRecord& r) { e.fire(AdError{r.number, r.text1}); }
void fireS(ServiceEvent<std::string>& e, const ServiceEventRecord& r) { e.fire(r.text2); }
void fireSE(ServiceEvent<std::string, AdError>& e, const ServiceEventRecord& r) {
    e.fire(r.text2, AdError{r.number, r.text1});
}
// The record holds no credit values, so handlers get a default-built object.
void fireC(ServiceEvent<OfferwallCredits>& e, const ServiceEventRecord&) { e.fire(OfferwallCredits{}); }
void fireI(ServiceEvent<AdImpressionData>& e, const ServiceEventRecord& r) {
    e.fire(AdImpressionData{r.text1, r.text2});
}

void fireAdEvent(AdEvents& ev, const ServiceEventRecord& r) {
    switch (r.code) {
// For the row (rewardedVideoAdRewarded, P) this makes a case k_rewardedVideoAdRewarded that calls
// fireP(ev.rewardedVideoAdRewarded, r). A form that does not fit the event's type fails to
// compile.
#define TU_FIRE(name, kind)     \
    case k_##name:              \
        fire##kind(ev.name, r); \
        break;
        TU_AD_EVENTS(TU_FIRE)
#undef TU_FIRE
        default:
            // kSignedInChanged has no member in AdEvents and fires nothing here;
            // ReplayTaps::raise() handles it before calling this.
            break;
    }
}

// The depth of service calls running now: events raised inside a call belong to it.
int callDepth = 0;

// Recording and replaying count depth the same way, which is how an event finds its place again.
// Outside any call the depth is 0; inside a call it is 1; if a handler run by that call makes
// another, it is 2. The destructor lowers it on every way out, an exception included.
struct DepthScope {
    DepthScope() { ++callDepth; }
    ~DepthScope() { --callDepth; }
};

// ---- recording -------------------------------------------------------------------------------------------------

struct RecordingAds final : AdsService, TickedService {
    AdsService& inner;
    // Points at the log pointer in RecordingTaps, so one setLog() there reaches all the taps at
    // once. While that pointer is null, calls and events pass through unrecorded.
    ServiceLog** log;
    std::vector<std::function<void()>> unsubscribe;

    RecordingAds(AdsService& in, ServiceLog** l) : inner(in), log(l) {
        AdEvents& from = inner.events();
// For each event this subscribes to the inner service, writes the record and then fires the same
// event on this tap's own events(), where the game listens. The record comes first, so calls made
// by a handler are logged after the event that caused them. Capturing from by reference binds the
// inner service's events and not the local name, so the stored unsubscribe functions still work
// after the constructor ends.
#define TU_SUB(name, kind)                                                     \
    {                                                                          \
        int id = from.name.subscribe([this](auto... a) {                       \
            if (*log) (*log)->serviceEvent(callDepth, Pack(k_##name)(a...).r); \
            events().name.fire(a...);                                          \
        });                                                                    \
        unsubscribe.push_back([&from, id] { from.name.unsubscribe(id); });     \
    }
        TU_AD_EVENTS(TU_SUB)
#undef TU_SUB
    }
    ~RecordingAds() override {
        // The subscribed lambdas hold this, so they must be gone before the object is; the inner
        // service lives on and could still fire.
        for (auto& u : unsubscribe) u();
    }
    template <class F>
    void call(ServiceCall c, F&& f) {
        // Logged before the depth goes up and the service runs, so the call stands ahead of the
        // events it raises at once. Only the kind of call is logged, not its arguments.
        if (*log) (*log)->serviceCall(c);
        DepthScope d;
        f();
    }
    bool answer(bool v) {
        // The entry holds the value but not the question, so a replay has to ask the same
        // questions in the same order.
        if (*log) (*log)->answer(v ? 1 : 0);
        return v;
    }
    void tick() override {
        // The inner service may not be a ticked one, in which case the cast gives null and nothing
        // is done. There is no DepthScope here, so events delivered by a tick are recorded at
        // depth 0, where ReplayTaps::tick() looks for them.
        if (auto* t = dynamic_cast<TickedService*>(&inner)) t->tick();
    }
    void validateIntegration() override {
        call(ServiceCall::AdsValidate, [&] { inner.validateIntegration(); });
    }
    void init(const std::string& k) override {
        call(ServiceCall::AdsInit, [&] { inner.init(k); });
    }
    bool isRewardedVideoAvailable() override { return answer(inner.isRewardedVideoAvailable()); }
    void showRewardedVideo() override {
        call(ServiceCall::AdsShowRewarded, [&] { inner.showRewardedVideo(); });
    }
    void loadInterstitial() override {
        call(ServiceCall::AdsLoadInterstitial, [&] { inner.loadInterstitial(); });
    }
    bool isInterstitialReady() override { return answer(inner.isInterstitialReady()); }
    void showInterstitial() override {
        call(ServiceCall::AdsShowInterstitial, [&] { inner.showInterstitial(); });
    }
    void loadBanner(BannerSize s, BannerPosition p) override {
        call(ServiceCall::AdsLoadBanner, [&] { inner.loadBanner(s, p); });
    }
    void displayBanner() override {
        call(ServiceCall::AdsDisplayBanner, [&] { inner.displayBanner(); });
    }
    void destroyBanner() override {
        call(ServiceCall::AdsDestroyBanner, [&] { inner.destroyBanner(); });
    }
    void onApplicationPause(bool p) override {
        call(ServiceCall::AdsPause, [&] { inner.onApplicationPause(p); });
    }
};

struct RecordingGames final : GameServicesPackage, TickedService {
    GameServicesPackage& inner;
    ServiceLog** log;
    int subscriptions = 0;  // a subscription is named in a record by its place in the session's order

    RecordingGames(GameServicesPackage& in, ServiceLog** l) : inner(in), log(l) {}
    template <class F>
    void call(ServiceCall c, F&& f) {
        if (*log) (*log)->serviceCall(c);
        DepthScope d;
        f();
    }
    void tick() override {
        if (auto* t = dynamic_cast<TickedService*>(&inner)) t->tick();
    }
    void initialise(bool a, bool b, bool c) override {
        call(ServiceCall::GamesInitialise, [&] { inner.initialise(a, b, c); });
    }
    void signIn(bool a) override {
        call(ServiceCall::GamesSignIn, [&] { inner.signIn(a); });
    }
    void signOut() override {
        call(ServiceCall::GamesSignOut, [&] { inner.signOut(); });
    }
    // Each delivery to each subscriber is recorded, so a replay reaches exactly the handlers the package did.
    int subscribeSignedInChanged(std::function<void(bool)> fn) override {
        // Ordinals start at 1 and are not reused, just as ReplayTaps counts them, so the third
        // subscription is 3 in both even if the first was dropped. The caller gets the inner
        // service's id instead, and unsubscribing uses that one.
        int ordinal = ++subscriptions;
        return inner.subscribeSignedInChanged([this, ordinal, fn = std::move(fn)](bool v) {
            ServiceEventRecord r;
            r.code = kSignedInChanged;
            r.flag = v;
            r.number = ordinal;
            // This runs once per subscriber: one sign-in change heard by subscriptions 1 and 2
            // leaves two records, numbered 1 and 2.
            if (*log) (*log)->serviceEvent(callDepth, r);
            fn(v);
        });
    }
    void unsubscribeSignedInChanged(int id) override { inner.unsubscribeSignedInChanged(id); }
    void submitScore(int64_t s) override {
        call(ServiceCall::GamesSubmit, [&] { inner.submitScore(s); });
    }
    void showLeaderboard() override {
        call(ServiceCall::GamesShowBoard, [&] { inner.showLeaderboard(); });
    }
    int64_t roundSeed(bool daily) override {
        int64_t v = inner.roundSeed(daily);
        // Logged as the full 64-bit value, not as the 0 or 1 used for yes-or-no answers.
        if (*log) (*log)->answer(v);
        return v;
    }
    // Asked between rounds, before the next one's world and record begin: nothing a round plays is in it.
    ClaimedRound claimRound(bool daily) override { return inner.claimRound(daily); }
    bool canShare() override {
        bool v = inner.canShare();
        if (*log) (*log)->answer(v ? 1 : 0);
        return v;
    }
    bool hasSharedBoard() override {
        bool v = inner.hasSharedBoard();
        if (*log) (*log)->answer(v ? 1 : 0);
        return v;
    }
};

struct RecordingNotifications final : NotificationService, TickedService {
    NotificationService& inner;
    ServiceLog** log;
    RecordingNotifications(NotificationService& in, ServiceLog** l) : inner(in), log(l) {}
    void tick() override {
        if (auto* t = dynamic_cast<TickedService*>(&inner)) t->tick();
    }
    void cancelScheduled(int id) override { inner.cancelScheduled(id); }
    void registerChannel(const NotificationChannel& c) override { inner.registerChannel(c); }
    int sendNotification(const Notification& n, const std::string& ch) override {
        int id = inner.sendNotification(n, ch);
        // The id is recorded because the caller gets it back. Cancelling and registering return
        // nothing, so they leave no entry and the replay ignores them.
        if (*log) (*log)->answer(id);
        return id;
    }
};

struct RecordingTaps final : ServiceTaps {
    // Declared ahead of the taps, which keep its address, so it is already null while their
    // constructors run.
    ServiceLog* log = nullptr;
    AttributionService& attribution;
    RecordingAds ads;
    RecordingGames games;
    RecordingNotifications notifications;
    RecordingTaps()
        : attribution(attributionService()),
          ads(adsService(), &log),
          games(gameServices(), &log),
          notifications(notificationService(), &log) {
        // The member initialisers have fetched the services by now, so each tap wraps the one that
        // was in place. Installing a tap before that would make it wrap itself.
        setAdsService(&ads);
        setGameServices(&games);
        setNotificationService(&notifications);
    }
    ~RecordingTaps() override {
        // Puts back the services found at construction. This body runs before the members are
        // destroyed, so the accessors let go of the taps while those still exist.
        setAdsService(&ads.inner);
        setGameServices(&games.inner);
        setNotificationService(&notifications.inner);
    }
    void setLog(ServiceLog* l) override { log = l; }
};

// ---- replaying -------------------------------------------------------------------------------------------------

struct ReplayTaps final : ServiceTaps, AdsService, GameServicesPackage, NotificationService, TickedService {
    struct Client final : AttributionClient {
        // Attribution calls give no answer and raise no event, so a replay has nothing to
        // reproduce and drops them.
        void connect() override {}
        void sendEvent(const std::string&) override {}
        void sendEvent(const std::string&, const std::string&) override {}
    };
    struct Attribution final : AttributionService {
        Client c;
        AttributionClient& client(const std::string&) override { return c; }
    };
    ServiceSource& src;
    std::map<int, std::function<void(bool)>> signedIn;  // by subscription ordinal, which is also the id given out
    int subscriptions = 0;
    Attribution attribution;
    ServiceLog* log = nullptr;  // a verifier records the replay again, to compare it with the record

    explicit ReplayTaps(ServiceSource& s) : src(s) {
        setAdsService(this);
        setGameServices(this);
        setAttributionService(&attribution);
        setNotificationService(this);
    }
    ~ReplayTaps() override {
        // Sets null, where RecordingTaps restores what it found: a service installed before the
        // replay is not brought back.
        setAdsService(nullptr);
        setGameServices(nullptr);
        setAttributionService(nullptr);
        setNotificationService(nullptr);
    }
    void setLog(ServiceLog* l) override { log = l; }

    void raise(int depth) {
        ServiceEventRecord r;
        // Takes events recorded at this depth until the source has no more to give. A handler
        // fired here may call a service again, which runs a nested raise() one level deeper before
        // this loop goes on.
        while (src.nextEvent(depth, r)) {
            if (log) log->serviceEvent(depth, r);
            if (r.code != kSignedInChanged) {
                fireAdEvent(events(), r);
            } else if (auto it = signedIn.find(r.number); it != signedIn.end()) {
                auto fn = it->second;  // the handler may unsubscribe itself
                fn(r.flag);
            } else {
                // The record names an ordinal this run has not given out or has already dropped,
                // so the replay no longer matches; the source is told and the event goes to
                // nobody.
                src.fail("a sign-in answer to a handler that is not subscribed");
            }
        }
    }
    void call(ServiceCall c) {
        if (log) log->serviceCall(c);
        // When the source does not accept the call, none of its events are raised.
        if (!src.nextCall(c)) return;
        DepthScope d;
        // The scope has already raised the depth, so an outermost call asks for events at depth 1,
        // the depth at which the recording taps logged those raised inside it.
        raise(callDepth);
    }
    int64_t answerValue(int64_t otherwise) {
        int64_t v = 0;
        // When the source has no answer to give, the caller's fallback is used, and it is logged
        // like a recorded one. For yes-or-no questions the fallback is 0, which reads as false.
        if (!src.nextAnswer(v)) v = otherwise;
        if (log) log->answer(v);
        return v;
    }
    bool answer() { return answerValue(0) != 0; }
    // The services' own delivery at the start of a tick: every event recorded there.
    void tick() override {
        // Depth 0 belongs to events raised outside any call, so a tick that comes from inside one
        // must not take them.
        if (callDepth == 0) raise(0);
    }

    void validateIntegration() override { call(ServiceCall::AdsValidate); }
    void init(const std::string&) override { call(ServiceCall::AdsInit); }
    bool isRewardedVideoAvailable() override { return answer(); }
    void showRewardedVideo() override { call(ServiceCall::AdsShowRewarded); }
    void loadInterstitial() override { call(ServiceCall::AdsLoadInterstitial); }
    bool isInterstitialReady() override { return answer(); }
    void showInterstitial() override { call(ServiceCall::AdsShowInterstitial); }
    void loadBanner(BannerSize, BannerPosition) override { call(ServiceCall::AdsLoadBanner); }
    void displayBanner() override { call(ServiceCall::AdsDisplayBanner); }
    void destroyBanner() override { call(ServiceCall::AdsDestroyBanner); }
    void onApplicationPause(bool) override { call(ServiceCall::AdsPause); }

    void initialise(bool, bool, bool) override { call(ServiceCall::GamesInitialise); }
    void signIn(bool) override { call(ServiceCall::GamesSignIn); }
    void signOut() override { call(ServiceCall::GamesSignOut); }
    int subscribeSignedInChanged(std::function<void(bool)> fn) override {
        signedIn[++subscriptions] = std::move(fn);
        return subscriptions;
    }
    // An unknown id is ignored. The counter is not lowered, so later subscriptions keep the
    // ordinals the record uses.
    void unsubscribeSignedInChanged(int id) override { signedIn.erase(id); }
    void submitScore(int64_t) override { call(ServiceCall::GamesSubmit); }
    void showLeaderboard() override { call(ServiceCall::GamesShowBoard); }
    int64_t roundSeed(bool) override { return answerValue(-1); }
    bool canShare() override { return answer(); }
    bool hasSharedBoard() override { return answer(); }

    void cancelScheduled(int) override {}
    void registerChannel(const NotificationChannel&) override {}
    int sendNotification(const Notification&, const std::string&) override {
        int64_t v = answerValue(1);
        // The recorded value is 64 bits wide and the id an int from 1 up. Anything outside that
        // range becomes 1: both 0 and 2147483648 do. The log has already received the value as it
        // was read.
        return v < 1 || v > INT32_MAX ? 1 : int(v);
    }
};

}  // namespace

namespace {
// Built from the same list as the codes, with the sign-in event last, so a code is the index of
// its name.
const char* const kEventNames[] = {
#define TU_NAME(name, kind) #name,
    TU_AD_EVENTS(TU_NAME)
#undef TU_NAME
        "signedInChanged",
};
// Stops the build if an enumerator is added after the list without its name, or the reverse.
static_assert(sizeof kEventNames / sizeof kEventNames[0] == kEventCount);
// With 42 codes now, 22 more fit before this stops the build.
static_assert(kEventCount <= 64);
}  // namespace

std::string serviceEventName(uint8_t code) {
    // 41 gives "signedInChanged"; 42 is past the table and gives "event 42" instead of reading
    // beyond it.
    return code < kEventCount ? kEventNames[code] : "event " + std::to_string(code);
}

// Counts only the calls that raised() measures events against. Loading an interstitial, for
// example, needs no count, since its ready and failed events are accepted at any time. A call has
// to be reported here before the events it leads to.
void ServiceInvitations::called(ServiceCall call) {
    switch (call) {
        case ServiceCall::AdsShowRewarded:
            ++rewardedShows_;
            break;
        case ServiceCall::AdsShowInterstitial:
            ++interstitialShows_;
            break;
        case ServiceCall::AdsLoadBanner:
            ++bannerLoads_;
            break;
        default:
            break;
    }
}

std::string ServiceInvitations::raised(const ServiceEventRecord& e) {
    // Must come before the next line, which uses the code as an index.
    if (e.code >= kEventCount) return "a service event the format does not have";
    uint32_t seen = ++seen_[e.code];
    // How many of this event the calls so far invite; none at all for the calls the game never makes.
    uint64_t invited = 0;
    switch (e.code) {
        // What a service says of itself when it likes: an ad loaded or not (a load asked for in the world before
        // the round's may answer in it), an impression, a sign-in's answer. None of them pays anything.
        case k_rewardedVideoAvailabilityChanged:
        case k_offerwallAvailable:
        case k_interstitialAdReady:
        case k_interstitialAdLoadFailed:
        case k_bannerAdLoaded:
        case k_bannerAdLoadFailed:
        case k_impressionSuccess:
        case kSignedInChanged:
            return {};
        case k_rewardedVideoAdOpened:
        case k_rewardedVideoAdClosed:
        case k_rewardedVideoAdStarted:
        case k_rewardedVideoAdEnded:
        case k_rewardedVideoAdRewarded:
        case k_rewardedVideoAdShowFailed:
            // Each show allows one of each of these events, counted separately by code: after two
            // shows a second reward passes and a third is refused.
            invited = rewardedShows_;
            break;
        case k_rewardedVideoAdClicked:
            // One show is enough for any number of clicks: seen is 32 bits wide and cannot exceed
            // this limit. Without a show the limit is 0 and the first click is refused.
            invited = rewardedShows_ ? UINT32_MAX : 0;
            break;  // a card takes any clicks
        case k_interstitialAdShowSucceeded:
        case k_interstitialAdShowFailed:
        case k_interstitialAdOpened:
        case k_interstitialAdClosed:
            invited = interstitialShows_;
            break;
        case k_interstitialAdClicked:
            invited = interstitialShows_ ? UINT32_MAX : 0;
            break;
        case k_bannerAdClicked:
        case k_bannerAdScreenPresented:
        case k_bannerAdScreenDismissed:
        case k_bannerAdLeftApplication:
            // Measured by banner loads, not displays; after the first load these may come any
            // number of times.
            invited = bannerLoads_ ? UINT32_MAX : 0;
            break;
        default:
            // seen is already at least 1 here, so a limit of 0 refuses the very first such event.
            invited = 0;
            break;  // the offer wall's and the demand-only calls' events
    }
    // An empty string means the event is accepted. With one rewarded show, a second reward has
    // seen at 2 against 1 and is answered with "(more than the 1 asked for)".
    if (seen <= invited) return {};
    return "a service event no service could raise then: " + serviceEventName(e.code) +
           (invited ? " (more than the " + std::to_string(invited) + " asked for)" : " (none asked for)");
}

// The returned object is the installation: destroying it takes the taps out, so the caller must
// keep it for as long as it records.
std::unique_ptr<ServiceTaps> installRecordingTaps() { return std::make_unique<RecordingTaps>(); }
// The source is held by reference and must outlive the returned object.
std::unique_ptr<ServiceTaps> installReplayTaps(ServiceSource& source) { return std::make_unique<ReplayTaps>(source); }
// This is the sign-in event's code, 41 with the present list.
uint8_t lastServiceEventCode() { return uint8_t(kEventCount - 1); }

}  // namespace tu
