// The scripted outside services: answers set by the runner and tests, every request recorded.
#include "platform/scripted_services.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/clock.h"

namespace tu {

// Implements outside services that answer from preset fields and keep what was asked of them in
// plain vectors. A request such as showing a video or signing in posts a closure to its service's
// TickQueue, and the closure fires the events when tick() delivers that queue. Answers are read
// when the request is made, so changing a setting afterwards does not alter a report already
// queued. ScriptedServices joins the four services, turns the runner's words into settings and
// hands out the records, emptied or not.
std::string ScheduledNotification::fireTimeText() const { return Clock::format(fireTime); }

void TickQueue::deliver() {
    std::vector<std::function<void()>> due;
    // Taking the whole list first lets a callback call post() while the loop runs: the new entry
    // goes into the now empty pending_, so the vector being walked is not reallocated. A clear()
    // made from a callback does not stop the rest of this batch either.
    due.swap(pending_);
    for (auto& fn : due) fn();
}

// --- advertising
// -------------------------------------------------------------------------------------------------

void ScriptedAds::validateIntegration() { calls.push_back("ValidateIntegration"); }

void ScriptedAds::init(const std::string& key) {
    calls.push_back("Init");
    appKey = key;
}

void ScriptedAds::showRewardedVideo() {
    calls.push_back("ShowRewardedVideo");
    // The outcome is the one scripted when the video is asked for, reported at the next tick.
    RewardedOutcome outcome = rewardedReady ? rewardedOutcome : RewardedOutcome::Fail;
    // Copied now, so a placement set before the next tick does not change what this video pays.
    AdPlacement paid = placement;
    queue_.post([this, outcome, paid] {
        AdEvents& e = events();
        switch (outcome) {
            case RewardedOutcome::Pay:
                e.rewardedVideoAdOpened.fire();
                e.rewardedVideoAdStarted.fire();
                e.rewardedVideoAdEnded.fire();
                e.rewardedVideoAdRewarded.fire(paid);
                e.rewardedVideoAdClosed.fire();
                break;
            case RewardedOutcome::Fail:
                e.rewardedVideoAdShowFailed.fire(AdError{509, "No ads to show"});
                break;
            case RewardedOutcome::Skip:
                e.rewardedVideoAdOpened.fire();
                e.rewardedVideoAdClosed.fire();
                break;
        }
    });
}

void ScriptedAds::loadInterstitial() { calls.push_back("LoadInterstitial"); }

void ScriptedAds::showInterstitial() {
    calls.push_back("ShowInterstitial");
    if (!interstitialReady) {
        queue_.post([this] { events().interstitialAdShowFailed.fire(AdError{509, "No ads to show"}); });
        return;
    }
    // These two fire inside the call, so their handlers run before showInterstitial() returns;
    // only the close is queued. interstitialReady is left as it was, so the next show succeeds
    // too.
    events().interstitialAdOpened.fire();
    events().interstitialAdShowSucceeded.fire();
    queue_.post([this] { events().interstitialAdClosed.fire(); });
}

void ScriptedAds::loadBanner(BannerSize, BannerPosition) {
    calls.push_back("LoadBanner");
    banner = "requested";
    // The number ties the queued report to this request. If a load takes 1 and a destroy then
    // moves the counter to 2, the closure finds 1 against 2 and returns, leaving banner at
    // "destroyed".
    uint64_t gen = ++bannerGeneration_;
    bool fails = bannerFailures > 0;
    // The failure is spent when the load is asked for, not when it reports.
    if (fails) --bannerFailures;
    queue_.post([this, gen, fails] {
        if (gen != bannerGeneration_) return;  // destroyed or asked again meanwhile
        if (fails) {
            banner = "none";
            events().bannerAdLoadFailed.fire(AdError{606, "No fill"});
        } else {
            banner = "loaded";
            events().bannerAdLoaded.fire();
        }
    });
}

void ScriptedAds::displayBanner() {
    calls.push_back("DisplayBanner");
    // A display asked for before the load has reported changes nothing: banner stays "requested",
    // and the later report makes it "loaded", not "shown".
    if (banner == "loaded") banner = "shown";
}

void ScriptedAds::destroyBanner() {
    calls.push_back("DestroyBanner");
    ++bannerGeneration_;
    banner = "destroyed";
}

void ScriptedAds::onApplicationPause(bool paused) {
    calls.push_back(paused ? "ApplicationPause" : "ApplicationResume");
}

void ScriptedAds::reset() {
    rewardedReady = false;
    rewardedOutcome = RewardedOutcome::Pay;
    interstitialReady = false;
    bannerFailures = 0;
    placement = AdPlacement{"DefaultRewardedVideo", "Virtual Item", 1};
    calls.clear();
    banner = "none";
    appKey.clear();
    queue_.clear();
    // Raised rather than set to zero: a banner report already taken out by deliver() is beyond the
    // reach of queue_.clear(), and must still find a number different from its own.
    ++bannerGeneration_;
    events() = AdEvents{};
}

// --- game services
// -------------------------------------------------------------------------------------------------

void ScriptedGameServices::attempt() {
    // With None nothing is queued, so subscribers hear nothing and signedIn keeps its value.
    if (answer == SignInAnswer::None) return;
    raiseSignedInChanged(answer == SignInAnswer::True);
}

void ScriptedGameServices::raiseSignedInChanged(bool value) {
    queue_.post([this, value] {
        // Set before the event fires, so a handler that reads signedIn sees the new state. Until
        // the tick it holds the old one, even after signOut() has returned.
        signedIn = value;
        changed_.fire(value);
    });
}

void ScriptedGameServices::initialise(bool, bool autoSignIn, bool) {
    calls.push_back("Initialise");
    if (autoSignIn) attempt();
}

void ScriptedGameServices::signIn(bool) {
    calls.push_back("SignIn");
    attempt();
}

void ScriptedGameServices::signOut() {
    calls.push_back("SignOut");
    raiseSignedInChanged(false);
}

void ScriptedGameServices::submitScore(int64_t score) {
    calls.push_back("SubmitScore");
    scores.push_back(score);
}

void ScriptedGameServices::reset() {
    answer = SignInAnswer::None;
    sharedBoard = false;
    signedIn = false;
    scores.clear();
    calls.clear();
    changed_.clear();
    queue_.clear();
}

// --- attribution
// -------------------------------------------------------------------------------------------------

class ScriptedAttribution::Client final : public AttributionClient {
public:
    // The client keeps no records of its own but writes into its owner, which holds it through
    // client_ and so outlives it.
    explicit Client(ScriptedAttribution& owner) : owner_(owner) {}
    void connect() override { ++owner_.connects; }
    // nullopt keeps an event sent without a value apart from one sent with an empty value.
    void sendEvent(const std::string& name) override { owner_.events.push_back({name, std::nullopt}); }
    void sendEvent(const std::string& name, const std::string& value) override {
        owner_.events.push_back({name, value});
    }

private:
    ScriptedAttribution& owner_;
};

ScriptedAttribution::ScriptedAttribution() : client_(std::make_unique<Client>(*this)) {}
// Defaulted here and not in the header because unique_ptr needs the complete Client to delete it.
ScriptedAttribution::~ScriptedAttribution() = default;

AttributionClient& ScriptedAttribution::client(const std::string& apiKey) {
    ++clientsFetched;
    lastKeyHash_ = std::hash<std::string>{}(apiKey);
    return *client_;
}

bool ScriptedAttribution::lastKeyWas(const std::string& apiKey) const {
    // The count is checked first so that before any fetch, or after reset(), no key matches,
    // whatever its hash.
    return clientsFetched > 0 && lastKeyHash_ == std::hash<std::string>{}(apiKey);
}

void ScriptedAttribution::reset() {
    events.clear();
    connects = 0;
    clientsFetched = 0;
    lastKeyHash_ = 0;
}

// --- notifications
// -------------------------------------------------------------------------------------------------

void ScriptedNotifications::cancelScheduled(int id) {
    // Noted before the schedule is searched, so an id that is not scheduled is recorded as well.
    cancelled.push_back(id);
    scheduled.erase(
        std::remove_if(scheduled.begin(), scheduled.end(), [id](const ScheduledNotification& s) { return s.id == id; }),
        scheduled.end());
}

void ScriptedNotifications::registerChannel(const NotificationChannel& channel) {
    for (auto& c : channels)
        if (c.id == channel.id) {
            // Replacing in place keeps the channel's position and leaves one entry per id.
            c = channel;
            return;
        }
    channels.push_back(channel);
}

int ScriptedNotifications::sendNotification(const Notification& n, const std::string& channelId) {
    ScheduledNotification s;
    // A cancelled number is not given out again: after sending 1 and 2 and cancelling 1, the next
    // is 3. Only reset() starts over.
    s.id = nextId_++;
    s.channel = channelId;
    s.title = n.title;
    s.text = n.text;
    s.largeIcon = n.largeIcon;
    s.fireTime = n.fireTime;
    scheduled.push_back(s);
    return s.id;
}

void ScriptedNotifications::reset() {
    scheduled.clear();
    channels.clear();
    cancelled.clear();
    nextId_ = 1;
}

// --- the set
// -------------------------------------------------------------------------------------------------

namespace {
// Draining swaps the contents out, which empties the record without copying its elements;
// otherwise the caller gets a copy.
template <class T>
std::vector<T> take(std::vector<T>& v, bool drain) {
    if (!drain) return v;
    std::vector<T> out;
    out.swap(v);
    return out;
}
}  // namespace

std::vector<std::string> ScriptedServices::adsCalls(bool drain) { return take(ads.calls, drain); }
std::vector<int64_t> ScriptedServices::submittedScores(bool drain) { return take(games.scores, drain); }
std::vector<SentEvent> ScriptedServices::sentEvents(bool drain) { return take(attribution.events, drain); }
std::vector<std::string> ScriptedServices::gameServicesCalls(bool drain) { return take(games.calls, drain); }

bool ScriptedServices::command(const std::vector<std::string>& t, std::string& why) {
    // n is the full token count and words only the leading ones, so is(3, {"ads", "rewarded"})
    // accepts "ads rewarded pay" and leaves t[2] to the caller. The size test comes first to keep
    // t[i++] in range, so words must not be longer than n.
    auto is = [&](size_t n, std::initializer_list<const char*> words) {
        if (t.size() != n) return false;
        size_t i = 0;
        for (const char* w : words)
            if (t[i++] != w) return false;
        return true;
    };
    if (is(3, {"ads", "rewarded"})) {
        const std::string& v = t[2];
        // Availability and outcome are separate settings: "pay" does not make a video ready, and
        // after "none" a show fails whatever outcome is set.
        if (v == "ready" || v == "none") {
            setRewardedReady(v == "ready");
            return true;
        }
        static const std::pair<const char*, RewardedOutcome> outcomes[] = {
            {"pay", RewardedOutcome::Pay}, {"fail", RewardedOutcome::Fail}, {"skip", RewardedOutcome::Skip}};
        for (auto& [word, outcome] : outcomes)
            if (v == word) {
                setRewardedOutcome(outcome);
                return true;
            }
    } else if (is(3, {"ads", "interstitial"})) {
        if (t[2] == "ready" || t[2] == "none") {
            setInterstitialReady(t[2] == "ready");
            return true;
        }
    } else if (is(4, {"ads", "banner", "fail"})) {
        char* end = nullptr;
        long n = std::strtol(t[3].c_str(), &end, 10);
        // The whole token must be a number: "3x" stops at the x and is refused, and so is "-1". An
        // overflowing number comes back from strtol as a limit of long and fails the range test,
        // which also keeps the cast to int exact.
        if (!t[3].empty() && end && *end == 0 && n >= 0 && n <= 1000000) {
            setBannerFailures(int(n));
            return true;
        }
    } else if (is(3, {"signin", "answer"})) {
        static const std::pair<const char*, SignInAnswer> answers[] = {
            {"true", SignInAnswer::True}, {"false", SignInAnswer::False}, {"none", SignInAnswer::None}};
        for (auto& [word, a] : answers)
            if (t[2] == word) {
                setSignInAnswer(a);
                return true;
            }
    } else if (is(3, {"signin", "board"}) && (t[2] == "true" || t[2] == "false")) {
        games.sharedBoard = t[2] == "true";
        return true;
    }
    // Known leading words with an unknown last word, such as "ads rewarded maybe", also end up
    // here. On success why is left untouched.
    why =
        "ads rewarded ready|none|pay|fail|skip, ads interstitial ready|none, ads banner fail N, "
        "signin answer true|false|none, signin board true|false";
    return false;
}

void ScriptedServices::reset() {
    ads.reset();
    games.reset();
    attribution.reset();
    notifications.reset();
}

ScriptedServices& scripted() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static ScriptedServices s;
    return s;
}

void installScriptedServices() {
    setAdsService(nullptr);
    setGameServices(nullptr);
    setAttributionService(nullptr);
    setNotificationService(nullptr);
}

void resetScriptedServices() {
    scripted().reset();
    installScriptedServices();
    clearMainThreadQueue();
}

}  // namespace tu
