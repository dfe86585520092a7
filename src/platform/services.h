// The game's four outside services (advertising, game services, attribution, notifications) behind
// interfaces.
//
// Model. Each service kind is one interface; the process holds one installed implementation of each, reached
// through adsService(), gameServices(), attributionService() and notificationService(). Nothing installed
// means the scripted implementations of platform/scripted_services.h (what the headless runner and the tests
// drive); the desktop front end installs its local ones (src/services/local_*.h) before the first scene load.
// The setters do not take ownership: whoever installs a service keeps it alive until it is replaced (nullptr
// puts the scripted default back).
//
// Delivery. Services never call into the game from another thread or from inside the game's own frame: they
// queue what they have to report and deliver it from tickServices(), which a front end calls once at the
// start of every frame, before Runtime::frame. "The next frame" of a service is therefore the next
// tickServices(). Each tick first lets every installed service that implements TickedService advance (deliver
// what became due), then runs the main-thread queue (postToMainThread, the one entry point that may be used
// from other threads). An event raised while a tick delivers goes out with the next tick, so a handler that
// asks for more (a banner that failed and is requested again) never loops within one frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tu {

// A multicast event of a service: handlers by subscription id, called in subscription order. Firing works on
// a copy, so a handler may subscribe or unsubscribe (itself included); a handler unsubscribed during the
// firing is not called afterwards. Subscription ids come from one process-wide count, so an id is never
// reused by another subscription, even after an event was cleared or replaced.
struct ServiceEventIds {
    static inline int next = 0;
};

template <class... A>
class ServiceEvent {
public:
    int subscribe(std::function<void(A...)> fn) {
        int id = ++ServiceEventIds::next;
        subs_.push_back({id, std::move(fn)});
        return id;
    }
    void unsubscribe(int id) {
        subs_.erase(std::remove_if(subs_.begin(), subs_.end(), [id](const Sub& s) { return s.id == id; }), subs_.end());
    }
    bool subscribed(int id) const {
        return std::any_of(subs_.begin(), subs_.end(), [id](const Sub& s) { return s.id == id; });
    }
    void fire(A... args) {
        auto copy = subs_;
        for (auto& s : copy)
            if (subscribed(s.id)) s.fn(args...);
    }
    size_t size() const { return subs_.size(); }
    void clear() { subs_.clear(); }

private:
    struct Sub {
        int id;
        std::function<void(A...)> fn;
    };
    std::vector<Sub> subs_;
};

// A service that has work to do once per frame (due events, retries). tickServices() calls it.
class TickedService {
public:
    virtual ~TickedService() = default;
    virtual void tick() = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Advertising mediation: rewarded videos, interstitials and a bottom banner.

/// A rewarded placement as the service reports it. The game pays its own rewards; the amount is only logged.
struct AdPlacement {
    std::string placementName;
    std::string rewardName;
    int32_t rewardAmount = 0;
};

struct AdError {
    int32_t code = 0;
    std::string description;
};

/// An impression record: its text form and its all-data string, both only logged.
struct AdImpressionData {
    std::string text;
    std::string allData;
};

enum class BannerSize { Standard };
enum class BannerPosition { Bottom };

/// Offer-wall credit values by name; an empty optional is a null value.
using OfferwallCredits = std::map<std::string, std::optional<std::string>>;

// Every event the mediation service reports, one per handler of the advertising controller.
struct AdEvents {
    // rewarded videos
    ServiceEvent<> rewardedVideoAdOpened;
    ServiceEvent<> rewardedVideoAdClosed;
    ServiceEvent<bool> rewardedVideoAvailabilityChanged;
    ServiceEvent<> rewardedVideoAdStarted;
    ServiceEvent<> rewardedVideoAdEnded;
    ServiceEvent<AdPlacement> rewardedVideoAdRewarded;
    ServiceEvent<AdError> rewardedVideoAdShowFailed;
    ServiceEvent<AdPlacement> rewardedVideoAdClicked;
    // rewarded videos per instance (instance id)
    ServiceEvent<std::string> rewardedVideoAdOpenedDemandOnly;
    ServiceEvent<std::string> rewardedVideoAdClosedDemandOnly;
    ServiceEvent<std::string> rewardedVideoAdLoadedDemandOnly;
    ServiceEvent<std::string> rewardedVideoAdRewardedDemandOnly;
    ServiceEvent<std::string, AdError> rewardedVideoAdShowFailedDemandOnly;
    ServiceEvent<std::string> rewardedVideoAdClickedDemandOnly;
    ServiceEvent<std::string, AdError> rewardedVideoAdLoadFailedDemandOnly;
    // offer wall
    ServiceEvent<> offerwallClosed;
    ServiceEvent<> offerwallOpened;
    ServiceEvent<AdError> offerwallShowFailed;
    ServiceEvent<OfferwallCredits> offerwallAdCredited;
    ServiceEvent<AdError> getOfferwallCreditsFailed;
    ServiceEvent<bool> offerwallAvailable;
    // interstitials
    ServiceEvent<> interstitialAdReady;
    ServiceEvent<AdError> interstitialAdLoadFailed;
    ServiceEvent<> interstitialAdShowSucceeded;
    ServiceEvent<AdError> interstitialAdShowFailed;
    ServiceEvent<> interstitialAdClicked;
    ServiceEvent<> interstitialAdOpened;
    ServiceEvent<> interstitialAdClosed;
    // interstitials per instance (instance id)
    ServiceEvent<std::string> interstitialAdReadyDemandOnly;
    ServiceEvent<std::string, AdError> interstitialAdLoadFailedDemandOnly;
    ServiceEvent<std::string, AdError> interstitialAdShowFailedDemandOnly;
    ServiceEvent<std::string> interstitialAdClickedDemandOnly;
    ServiceEvent<std::string> interstitialAdOpenedDemandOnly;
    ServiceEvent<std::string> interstitialAdClosedDemandOnly;
    // banner
    ServiceEvent<> bannerAdLoaded;
    ServiceEvent<AdError> bannerAdLoadFailed;
    ServiceEvent<> bannerAdClicked;
    ServiceEvent<> bannerAdScreenPresented;
    ServiceEvent<> bannerAdScreenDismissed;
    ServiceEvent<> bannerAdLeftApplication;
    // impressions
    ServiceEvent<AdImpressionData> impressionSuccess;
};

class AdsService {
public:
    virtual ~AdsService() = default;
    virtual void validateIntegration() = 0;
    virtual void init(const std::string& appKey) = 0;
    virtual bool isRewardedVideoAvailable() = 0;
    virtual void showRewardedVideo() = 0;
    virtual void loadInterstitial() = 0;
    virtual bool isInterstitialReady() = 0;
    virtual void showInterstitial() = 0;
    virtual void loadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void displayBanner() = 0;
    virtual void destroyBanner() = 0;
    /// The application paused (true) or resumed (false).
    virtual void onApplicationPause(bool paused) = 0;
    AdEvents& events() { return events_; }

private:
    AdEvents events_;
};

// ---------------------------------------------------------------------------------------------------------------
// Game services: player sign-in with a change event, and the high-score leaderboard.

/// A round a shared board issued, claimed for the round about to start before its world is built: its id, which
/// the round's record names, and the saved record's fields (by their names; noAds 0 or 1) it is to start from
/// when the package knows them for certain; empty when there is no issued round.
struct ClaimedRound {
    std::string id;
    std::vector<std::pair<std::string, int64_t>> start;
};

class GameServicesPackage {
public:
    virtual ~GameServicesPackage() = default;
    virtual void initialise(bool cloudSave, bool autoSignIn, bool autoCloudLoad) = 0;
    virtual void signIn(bool autoCloudLoad) = 0;
    virtual void signOut() = 0;
    virtual int subscribeSignedInChanged(std::function<void(bool)> fn) = 0;  // subscription id
    virtual void unsubscribeSignedInChanged(int id) = 0;
    virtual void submitScore(int64_t score) = 0;
    /// Shows the package's own leaderboard screen. The game's controllers never do; a scene control may.
    virtual void showLeaderboard() {}
    /// The seed the round starting now is played with (a shared board's issued round; its daily round when
    /// `daily`), or -1 to play on with the generator as it stands. Asked once at every round's start.
    virtual int64_t roundSeed(bool daily) {
        (void)daily;
        return -1;
    }
    /// The issued round the next round is played for (its daily round when `daily`); the same one until a round
    /// starts with it (roundSeed). Asked before the round's world is built, so its record names it.
    virtual ClaimedRound claimRound(bool daily) {
        (void)daily;
        return {};
    }
    /// Whether the player can hand a round's score to the system's share sheet (the lose popup's SHARE): what
    /// the front end declared (declareShareSheet). Asked where the popup is laid out; a record keeps the answer,
    /// so a replay lays it out as the round had it.
    virtual bool canShare() { return shareSheetDeclared(); }
    /// Whether the package is a shared board's (a score server's), which issues the day's round that the menu's
    /// DAILY control plays; without one there is no such round, and no DAILY. Asked where the menu is laid out; a
    /// record keeps the answer, so a replay lays the menu out as the player saw it.
    virtual bool hasSharedBoard() { return false; }

    /// A front end with a share sheet says so before its first scene load; none is declared by default.
    static void declareShareSheet(bool available);
    static bool shareSheetDeclared();
};

// ---------------------------------------------------------------------------------------------------------------
// Install attribution: a client per API key that connects and sends named events. Clients are fetched anew
// for every call; a service owns the clients it hands out.

class AttributionClient {
public:
    virtual ~AttributionClient() = default;
    virtual void connect() = 0;
    virtual void sendEvent(const std::string& name) = 0;
    virtual void sendEvent(const std::string& name, const std::string& value) = 0;
};

class AttributionService {
public:
    virtual ~AttributionService() = default;
    /// The client for apiKey; valid until the service is destroyed. The key is the service's secret: an
    /// implementation never logs it, shows it or writes it anywhere but to the attribution service itself.
    virtual AttributionClient& client(const std::string& apiKey) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Local notifications with channels.

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3;  // None 0, Low 2, Default 3, High 4
    bool canBypassDnd = false;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    std::vector<int64_t> vibrationPattern;
    int lockScreenVisibility = 0;  // private
};

struct Notification {
    std::string title;
    std::string text;
    std::string smallIcon;  // empty: the service's default
    std::string largeIcon;
    int64_t fireTime = 0;  // local seconds (tu::Clock)
    int style = 0;
    int number = 0;
    bool shouldAutoCancel = false;
    std::string group;
    std::string sortKey;
    std::string intentData;
    bool showTimestamp = false;
    std::optional<int64_t> repeatInterval;  // seconds; none: fires once
};

class NotificationService {
public:
    virtual ~NotificationService() = default;
    virtual void cancelScheduled(int id) = 0;
    virtual void registerChannel(const NotificationChannel& channel) = 0;
    /// Schedules n on the channel; returns the new notification's id (never 0).
    virtual int sendNotification(const Notification& n, const std::string& channelId) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// The installed services.

AdsService& adsService();
GameServicesPackage& gameServices();
AttributionService& attributionService();
NotificationService& notificationService();

void setAdsService(AdsService* s);
void setGameServices(GameServicesPackage* s);
void setAttributionService(AttributionService* s);
void setNotificationService(NotificationService* s);

/// Delivers what the services queued: each installed TickedService's tick(), then the main-thread queue.
/// A front end calls it once at the start of every frame, before Runtime::frame.
void tickServices();

/// Runs fn on the main thread at the next tickServices(). Safe to call from any thread.
void postToMainThread(std::function<void()> fn);

/// Drops everything waiting in the main-thread queue (tests and restarts).
void clearMainThreadQueue();

/// "True" / "False", the form the services' log lines print booleans in.
inline const char* boolText(bool b) { return b ? "True" : "False"; }

}  // namespace tu
