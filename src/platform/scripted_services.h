// The scripted outside services: what the headless runner and the tests drive and read back.
//
// Model. One process-wide ScriptedServices (scripted()) owns a scripted implementation of each service kind;
// they are what the accessors of platform/services.h hand out while nothing else is installed. Their answers
// are set by the control functions (the runner's `ads` and `signin` commands) and everything the game asks of
// them is recorded for the state dump. Timing, in ticks of tickServices() (one per frame):
// - a rewarded video shown reports, at the next tick, by the scripted outcome: Pay (opened, started, ended,
//   rewarded, closed), Fail (show failed), Skip (opened, closed); with no rewarded video available it fails;
// - an interstitial shown while ready reports opened and shown at once and closed at the next tick; shown
//   while not ready it reports show failed at the next tick; loads report nothing;
// - a banner load turns "requested" and, at the next tick, "loaded" (banner loaded event; the controller then
//   displays it: "shown"), or fails (load failed event) while failures are scripted;
// - every sign-in attempt (initialise with automatic sign-in, or signIn) raises one sign-in change event with
//   the scripted answer at the next tick, or none; a sign-out raises false at the next tick;
// - scheduled notifications are numbered from 1; cancelling removes one from the schedule.
// The answers are settings: they hold until changed. reset() brings back the defaults and empty records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace tu {

enum class RewardedOutcome { Pay, Fail, Skip };
enum class SignInAnswer { None, True, False };

struct SentEvent {
    std::string name;
    std::optional<std::string> value;  // none: sent without a value
};

struct ScheduledNotification {
    int id = 0;
    std::string channel;
    std::string title;
    std::string text;
    std::string largeIcon;
    int64_t fireTime = 0;              // local seconds
    std::string fireTimeText() const;  // tu::Clock::format
};

// Events waiting for the next tick, in the order they were raised.
class TickQueue {
public:
    void post(std::function<void()> fn) { pending_.push_back(std::move(fn)); }
    /// Runs what was queued before this call; what those raise waits for the next call.
    void deliver();
    void clear() { pending_.clear(); }
    bool empty() const { return pending_.empty(); }

private:
    std::vector<std::function<void()>> pending_;
};

class ScriptedAds final : public AdsService, public TickedService {
public:
    void validateIntegration() override;
    void init(const std::string& appKey) override;
    bool isRewardedVideoAvailable() override { return rewardedReady; }
    void showRewardedVideo() override;
    void loadInterstitial() override;
    bool isInterstitialReady() override { return interstitialReady; }
    void showInterstitial() override;
    void loadBanner(BannerSize size, BannerPosition position) override;
    void displayBanner() override;
    void destroyBanner() override;
    void onApplicationPause(bool paused) override;
    void tick() override { queue_.deliver(); }

    bool rewardedReady = false;
    RewardedOutcome rewardedOutcome = RewardedOutcome::Pay;
    bool interstitialReady = false;
    int bannerFailures = 0;                                            // the next this many banner loads fail
    AdPlacement placement{"DefaultRewardedVideo", "Virtual Item", 1};  // what a paid video reports

    std::vector<std::string> calls;  // operation names since the last drain
    std::string banner = "none";     // none, requested, loaded, shown, destroyed
    std::string appKey;              // as given to init
    void reset();

private:
    TickQueue queue_;
    uint64_t bannerGeneration_ = 0;  // a destroy or a new load makes an older pending load moot
};

class ScriptedGameServices final : public GameServicesPackage, public TickedService {
public:
    void initialise(bool cloudSave, bool autoSignIn, bool autoCloudLoad) override;
    void signIn(bool autoCloudLoad) override;
    void signOut() override;
    int subscribeSignedInChanged(std::function<void(bool)> fn) override { return changed_.subscribe(std::move(fn)); }
    void unsubscribeSignedInChanged(int id) override { changed_.unsubscribe(id); }
    void submitScore(int64_t score) override;
    void showLeaderboard() override { calls.push_back("ShowLeaderboard"); }
    bool hasSharedBoard() override { return sharedBoard; }
    void tick() override { queue_.deliver(); }

    SignInAnswer answer = SignInAnswer::None;
    bool sharedBoard = false;        // stands for a score server's package (`signin board true`)
    bool signedIn = false;           // the state last reported
    std::vector<int64_t> scores;     // submitted since the last drain
    std::vector<std::string> calls;  // "Initialise", "SignIn", "SignOut", "SubmitScore" since the last drain
    size_t subscriberCount() const { return changed_.size(); }
    /// Raises the sign-in change event with value at the next tick (as the package would on its own).
    void raiseSignedInChanged(bool value);
    void reset();

private:
    void attempt();
    ServiceEvent<bool> changed_;
    TickQueue queue_;
};

class ScriptedAttribution final : public AttributionService {
public:
    ScriptedAttribution();
    ~ScriptedAttribution() override;
    AttributionClient& client(const std::string& apiKey) override;
    std::vector<SentEvent> events;  // since the last drain
    int connects = 0;               // since the last drain
    int clientsFetched = 0;
    /// Whether the last client fetched was for this key (the key itself is never kept in a readable form).
    bool lastKeyWas(const std::string& apiKey) const;
    void reset();

private:
    class Client;
    std::unique_ptr<Client> client_;  // one client serves every key: the scripted service records, not routes
    size_t lastKeyHash_ = 0;
};

class ScriptedNotifications final : public NotificationService {
public:
    void cancelScheduled(int id) override;
    void registerChannel(const NotificationChannel& channel) override;
    int sendNotification(const Notification& n, const std::string& channelId) override;
    std::vector<ScheduledNotification> scheduled;  // live schedule, in scheduling order
    std::vector<NotificationChannel> channels;     // registered, latest registration per id
    std::vector<int> cancelled;                    // ids asked to cancel, in order
    void reset();

private:
    int nextId_ = 1;
};

class ScriptedServices {
public:
    ScriptedAds ads;
    ScriptedGameServices games;
    ScriptedAttribution attribution;
    ScriptedNotifications notifications;

    // --- control (the runner's `ads` and `signin` commands) ---
    void setRewardedReady(bool ready) { ads.rewardedReady = ready; }
    void setRewardedOutcome(RewardedOutcome o) { ads.rewardedOutcome = o; }
    void setInterstitialReady(bool ready) { ads.interstitialReady = ready; }
    void setBannerFailures(int n) { ads.bannerFailures = n; }
    void setSignInAnswer(SignInAnswer a) { games.answer = a; }
    /// Applies `ads rewarded ready|none|pay|fail|skip`, `ads interstitial ready|none`,
    /// `ads banner fail N` and `signin answer true|false|none`; false with a reason otherwise.
    bool command(const std::vector<std::string>& tokens, std::string& why);

    // --- records for the dump; drain = false reads without emptying (the runner's `expect`) ---
    std::vector<std::string> adsCalls(bool drain = true);
    std::string bannerState() const { return ads.banner; }
    std::vector<int64_t> submittedScores(bool drain = true);
    std::vector<SentEvent> sentEvents(bool drain = true);
    /// The live schedule (not drained): what is scheduled now.
    std::vector<ScheduledNotification> scheduledNotifications() const { return notifications.scheduled; }
    std::vector<std::string> gameServicesCalls(bool drain = true);

    /// Defaults and empty records for all four, subscriptions dropped.
    void reset();
};

ScriptedServices& scripted();
/// Installs the four scripted services (what the accessors give while nothing else is installed).
void installScriptedServices();
/// reset() of the scripted services, installs them and empties the main-thread queue: a clean slate for a
/// test.
void resetScriptedServices();

}  // namespace tu
