// The advertising controller: start-up, the service's event handlers, reward routing, interstitials, banner.
#include "services/ads_manager.h"

#include "platform/log.h"
#include "shell/game_manager.h"
#include "shell/round_start.h"

namespace {

// Connects the game to the advertising service: it starts the service, subscribes one set of
// handlers to its events and logs what they report. Screens leave a callback per outcome in a
// table shared by the class, and the few reports that matter to play are passed on through handOn.
// Requests go out through the entry points and their results come back later as events, so state
// such as isForBomb and showingAd links the two. One controller holds `instance`; a second copy
// destroys itself and must leave the service and that pointer alone.
void tagged(const std::string& line) { tu::logLine(AdsManager::kTag + line); }

// Gives for example "code :  7, description : no fill", with two spaces after the first colon.
// Handlers whose log lines are worded differently build their own text.
std::string errorText(const tu::AdError& e) {
    return "code :  " + std::to_string(e.code) + ", description : " + e.description;
}

}  // namespace

// The first controller to wake keeps the place. A later copy returns before touching `instance`,
// which is why the other callbacks compare it with `this`: the copy may still receive them before
// it is gone.
void AdsManager::Awake() {
    if (instance && instance != this) {
        tu::Destroy(gameObject());
        return;
    }
    instance = this;
    gameObject()->dontDestroyOnLoad = true;
}

void AdsManager::OnEnable() {
    if (instance != this) return;  // a second copy on its way out registers nothing
    // Enabling again comes through here too; registerHandlers returns early when its set is still
    // in place, so events are not delivered twice.
    registerHandlers();
}

void AdsManager::Start() {
    // Started once, in the session's first world.
    if (instance != this || FreshRound::began()) return;
    tu::adsService().validateIntegration();
    tu::adsService().init(appKey);
}

void AdsManager::OnApplicationPause(bool paused) {
    // Only the kept controller forwards the change, so a second copy does not report the same
    // pause again.
    if (instance != this) return;
    tu::adsService().onApplicationPause(paused);
}

// This also runs for a discarded copy. It has registered nothing, so unregistering does nothing,
// and the test below keeps it from clearing the pointer to the controller still in use.
void AdsManager::OnDestroy() {
    unregisterHandlers();
    if (instance == this) instance = nullptr;
}

// --- entry points
// ---------------------------------------------------------------------------------------------

bool AdsManager::isRewardedVideoReady() { return tu::adsService().isRewardedVideoAvailable(); }

// Set isForBomb first: the reward arrives later as an event and is routed by the flag's value at
// that moment. Readiness is not tested here; callers can ask isRewardedVideoReady, and a reported
// failure to show goes to RewardedVideoAdShowFailedEvent.
void AdsManager::ShowRewardedVideo() { tu::adsService().showRewardedVideo(); }

void AdsManager::LoadInterstitialAd() { tu::adsService().loadInterstitial(); }

// When nothing is ready, this call only starts a load. InterstitialAdReadyEvent merely logs, so
// the loaded ad is not shown by itself: it takes another call.
void AdsManager::ShowInterstitialAd() {
    if (GameManager::dataSave.noAds) {
        tu::logLine("No Ads");
        return;
    }
    tagged("ShowInterstitialButtonClicked");
    if (tu::adsService().isInterstitialReady()) {
        // Raised before the service is called, so that a close reported during the call would
        // still leave the flag false.
        showingAd = true;
        tu::adsService().showInterstitial();
    } else {
        tagged("Interstitial not ready: loading one");
        tu::adsService().loadInterstitial();
    }
}

void AdsManager::showBanner() {
    if (GameManager::dataSave.noAds) {
        tu::logLine("No Ads");
        return;
    }
    tu::StartCoroutine(this, bannerRoutine());
}

// Waits loadTime (3 seconds unless changed), then asks for the banner. It appears only once the
// load is reported and BannerAdLoadedEvent displays it.
tu::Routine AdsManager::bannerRoutine() {
    co_await tu::WaitSeconds{loadTime};
    requestBanner();
}

void AdsManager::requestBanner() { tu::adsService().loadBanner(tu::BannerSize::Standard, tu::BannerPosition::Bottom); }

// The banner is destroyed, not just hidden, so bringing it back means loading a new one through
// showBanner.
void AdsManager::HideBanner() { tu::adsService().destroyBanner(); }

void AdsManager::startOnLiveService(tu::AdsService& live) {
    if (instance != this) return;
    // Handlers go on before init, so reports made while the service starts already find them. They
    // subscribe to whatever tu::adsService() returns, so the live service's reports must come
    // through there by now.
    registerHandlers();
    live.validateIntegration();
    live.init(appKey);
    // Players without ads still get the service started, since rewarded videos do not depend on
    // noAds; only the banner is skipped. Unlike showBanner, this path does not wait loadTime.
    if (GameManager::dataSave.noAds) return;
    // Its load is reported through the service in use, so the banner is displayed as at the start-up's.
    live.loadBanner(tu::BannerSize::Standard, tu::BannerPosition::Bottom);
}

// --- what the game does with the reports
// ---------------------------------------------------------------------

void AdsManager::setHandler(AdsOutcome outcome, const tu::Component& owner, std::function<void()> handle) {
    // The outcome's numeric value is the slot: FreeBomb is 0 and PausedAdClosed is 3, the last of
    // the four. A new outcome needs a larger array as well.
    handlers_[size_t(outcome)] = {tu::Handle<const tu::Component>(&owner), std::move(handle)};
}

void AdsManager::dropHandler(AdsOutcome outcome, const tu::Component& owner) {
    Handler& h = handlers_[size_t(outcome)];
    // A new screen may take over the slot before the old one leaves. Comparing owners keeps the
    // late drop from erasing the newcomer's handler.
    if (h.owner.get() == &owner) h = {};
}

// An outcome with no registration, an owner that is gone or an empty callback is silently dropped,
// so callers need not check whether a screen is listening.
void AdsManager::handOn(AdsOutcome outcome) {
    // A copy: the handler may register again, or its owner may go, while it runs.
    Handler h = handlers_[size_t(outcome)];
    if (h.owner.get() && h.handle) h.handle();
}

// --- handler registration
// -------------------------------------------------------------------------------------

void AdsManager::registerHandlers() {
    tu::AdEvents& e = tu::adsService().events();
    // Both tests are needed. A different address means the service was replaced; the same address
    // with the first subscription missing means it was reset and dropped the set. In either case
    // the whole set is registered anew.
    if (registeredWith_ == &e && e.rewardedVideoAdOpened.subscribed(firstHandler_)) return;
    unregisterHandlers();
    // Must follow unregisterHandlers, which sets this pointer to null.
    registeredWith_ = &e;
    tu::Handle<AdsManager> self(this);
    // Each handler reaches the controller through a handle: an event can never call a controller that is
    // gone.
    auto on = [&](auto& event, auto method) {
        // The generic lambda takes whatever arguments the event passes, so one helper serves
        // handlers with no argument, an id, an error or both.
        int id = event.subscribe([self, method](auto... args) {
            if (AdsManager* m = self.get()) (m->*method)(args...);
        });
        // The undo step holds a reference into the service's event table, so it may run only while
        // that table exists; unregisterHandlers checks this before calling it.
        unregister_.push_back([&event, id] { event.unsubscribe(id); });
        return id;
    };
    // This id stands for the whole set in the early-return test above, so that test must go on
    // asking the same event that is subscribed here.
    firstHandler_ = on(e.rewardedVideoAdOpened, &AdsManager::RewardedVideoAdOpenedEvent);
    on(e.rewardedVideoAdClosed, &AdsManager::RewardedVideoAdClosedEvent);
    on(e.rewardedVideoAvailabilityChanged, &AdsManager::RewardedVideoAvailabilityChangedEvent);
    on(e.rewardedVideoAdStarted, &AdsManager::RewardedVideoAdStartedEvent);
    on(e.rewardedVideoAdEnded, &AdsManager::RewardedVideoAdEndedEvent);
    on(e.rewardedVideoAdRewarded, &AdsManager::RewardedVideoAdRewardedEvent);
    on(e.rewardedVideoAdShowFailed, &AdsManager::RewardedVideoAdShowFailedEvent);
    on(e.rewardedVideoAdClicked, &AdsManager::RewardedVideoAdClickedEvent);
    on(e.rewardedVideoAdOpenedDemandOnly, &AdsManager::RewardedVideoAdOpenedDemandOnlyEvent);
    on(e.rewardedVideoAdClosedDemandOnly, &AdsManager::RewardedVideoAdClosedDemandOnlyEvent);
    on(e.rewardedVideoAdLoadedDemandOnly, &AdsManager::RewardedVideoAdLoadedDemandOnlyEvent);
    on(e.rewardedVideoAdRewardedDemandOnly, &AdsManager::RewardedVideoAdRewardedDemandOnlyEvent);
    on(e.rewardedVideoAdShowFailedDemandOnly, &AdsManager::RewardedVideoAdShowFailedDemandOnlyEvent);
    on(e.rewardedVideoAdClickedDemandOnly, &AdsManager::RewardedVideoAdClickedDemandOnlyEvent);
    on(e.rewardedVideoAdLoadFailedDemandOnly, &AdsManager::RewardedVideoAdLoadFailedDemandOnlyEvent);
    on(e.offerwallClosed, &AdsManager::OfferwallClosedEvent);
    on(e.offerwallOpened, &AdsManager::OfferwallOpenedEvent);
    on(e.offerwallShowFailed, &AdsManager::OfferwallShowFailedEvent);
    on(e.offerwallAdCredited, &AdsManager::OfferwallAdCreditedEvent);
    on(e.getOfferwallCreditsFailed, &AdsManager::GetOfferwallCreditsFailedEvent);
    on(e.offerwallAvailable, &AdsManager::OfferwallAvailableEvent);
    on(e.interstitialAdReady, &AdsManager::InterstitialAdReadyEvent);
    on(e.interstitialAdLoadFailed, &AdsManager::InterstitialAdLoadFailedEvent);
    on(e.interstitialAdShowSucceeded, &AdsManager::InterstitialAdShowSucceededEvent);
    on(e.interstitialAdShowFailed, &AdsManager::InterstitialAdShowFailedEvent);
    on(e.interstitialAdClicked, &AdsManager::InterstitialAdClickedEvent);
    on(e.interstitialAdOpened, &AdsManager::InterstitialAdOpenedEvent);
    on(e.interstitialAdClosed, &AdsManager::InterstitialAdClosedEvent);
    on(e.interstitialAdReadyDemandOnly, &AdsManager::InterstitialAdReadyDemandOnlyEvent);
    on(e.interstitialAdLoadFailedDemandOnly, &AdsManager::InterstitialAdLoadFailedDemandOnlyEvent);
    on(e.interstitialAdShowFailedDemandOnly, &AdsManager::InterstitialAdShowFailedDemandOnlyEvent);
    on(e.interstitialAdClickedDemandOnly, &AdsManager::InterstitialAdClickedDemandOnlyEvent);
    on(e.interstitialAdOpenedDemandOnly, &AdsManager::InterstitialAdOpenedDemandOnlyEvent);
    on(e.interstitialAdClosedDemandOnly, &AdsManager::InterstitialAdClosedDemandOnlyEvent);
    on(e.bannerAdLoaded, &AdsManager::BannerAdLoadedEvent);
    on(e.bannerAdLoadFailed, &AdsManager::BannerAdLoadFailedEvent);
    on(e.bannerAdClicked, &AdsManager::BannerAdClickedEvent);
    on(e.bannerAdScreenPresented, &AdsManager::BannerAdScreenPresentedEvent);
    on(e.bannerAdScreenDismissed, &AdsManager::BannerAdScreenDismissedEvent);
    on(e.bannerAdLeftApplication, &AdsManager::BannerAdLeftApplicationEvent);
    on(e.impressionSuccess, &AdsManager::ImpressionSuccessEvent);
}

void AdsManager::unregisterHandlers() {
    // Only while the service we registered with is still the installed one; a replaced service took its
    // subscriptions with it.
    if (registeredWith_ && registeredWith_ == &tu::adsService().events())
        for (auto& fn : unregister_) fn();
    // The undo steps are dropped even when they were not run: those of a replaced service refer to
    // events that must no longer be touched. With the pointer cleared as well, a repeated call
    // does nothing.
    unregister_.clear();
    registeredWith_ = nullptr;
}

// --- rewarded videos
// ------------------------------------------------------------------------------------------

void AdsManager::RewardedVideoAdOpenedEvent() { tagged("I got RewardedVideoAdOpenedEvent"); }
void AdsManager::RewardedVideoAdClosedEvent() { tagged("I got RewardedVideoAdClosedEvent"); }
// The value is logged and not stored; isRewardedVideoReady asks the service afresh each time.
void AdsManager::RewardedVideoAvailabilityChangedEvent(bool available) {
    tagged(std::string("I got RewardedVideoAvailabilityChangedEvent, value = ") + tu::boolText(available));
}
void AdsManager::RewardedVideoAdStartedEvent() { tagged("I got RewardedVideoAdStartedEvent"); }
void AdsManager::RewardedVideoAdEndedEvent() { tagged("I got RewardedVideoAdEndedEvent"); }

// The amount and name serve the log only. A placement worth 50 coins logs "amount = 50", yet with
// isForBomb true it still hands on FreeBomb, and how much that gives is up to the registered
// screen.
void AdsManager::RewardedVideoAdRewardedEvent(const tu::AdPlacement& ssp) {
    tagged("I got RewardedVideoAdRewardedEvent, amount = " + std::to_string(ssp.rewardAmount) +
           " name = " + ssp.rewardName);
    // The reward goes by who asked (isForBomb as it is now), never by what the placement says it is worth.
    if (isForBomb) {
        tu::logLine("Bomb");
        handOn(AdsOutcome::FreeBomb);
    } else {
        tu::logLine("Coins");
        handOn(AdsOutcome::DoubleCoins);
    }
}

void AdsManager::RewardedVideoAdShowFailedEvent(const tu::AdError& error) {
    tagged("I got RewardedVideoAdShowFailedEvent, " + errorText(error));
    // Calling an empty std::function throws, hence the test, as a scene may supply no toast. The
    // player sees the same text whatever the error; its code and description go to the log.
    if (toast) toast("No Internet Connection");
    // The continue popup handles this once it has been shown in this run: it closes into the lose popup. When
    // the lose popup asked, that popup is already open.
    handOn(AdsOutcome::RewardedShowFailed);
}

void AdsManager::RewardedVideoAdClickedEvent(const tu::AdPlacement& ssp) {
    tagged("I got RewardedVideoAdClickedEvent, name = " + ssp.rewardName);
}

// The demand-only reports carry the id of an ad instance. Their handlers, here and among the
// interstitials, write a log line and change no game state.
void AdsManager::RewardedVideoAdOpenedDemandOnlyEvent(const std::string& id) {
    tagged("I got RewardedVideoAdOpenedDemandOnlyEvent for instance: " + id);
}
void AdsManager::RewardedVideoAdClosedDemandOnlyEvent(const std::string& id) {
    tagged("I got RewardedVideoAdClosedDemandOnlyEvent for instance: " + id);
}
void AdsManager::RewardedVideoAdLoadedDemandOnlyEvent(const std::string& id) {
    tagged("I got RewardedVideoAdLoadedDemandOnlyEvent for instance: " + id);
}
// No reward is handed on from here; payouts go through RewardedVideoAdRewardedEvent alone.
void AdsManager::RewardedVideoAdRewardedDemandOnlyEvent(const std::string& id) {
    tagged("I got RewardedVideoAdRewardedDemandOnlyEvent for instance: " + id);
}
void AdsManager::RewardedVideoAdShowFailedDemandOnlyEvent(const std::string& id, const tu::AdError& error) {
    tagged("I got RewardedVideoAdShowFailedDemandOnlyEvent for instance: " + id + ", " + errorText(error));
}
void AdsManager::RewardedVideoAdClickedDemandOnlyEvent(const std::string& id) {
    tagged("I got RewardedVideoAdClickedDemandOnlyEvent for instance: " + id);
}
void AdsManager::RewardedVideoAdLoadFailedDemandOnlyEvent(const std::string& id, const tu::AdError& error) {
    tagged("I got RewardedVideoAdLoadFailedDemandOnlyEvent for instance: " + id + ", " + errorText(error));
}

// --- offer wall (untagged)
// ------------------------------------------------------------------------------------

void AdsManager::OfferwallClosedEvent() { tu::logLine("I got OfferwallClosedEvent"); }
void AdsManager::OfferwallOpenedEvent() { tu::logLine("I got OfferwallOpenedEvent"); }
void AdsManager::OfferwallShowFailedEvent(const tu::AdError& error) {
    tu::logLine("I got OfferwallShowFailedEvent, " + errorText(error));
}
void AdsManager::OfferwallAdCreditedEvent(const tu::OfferwallCredits& dict) {
    // A missing key and a key without a value both read as empty text, so neither is dereferenced.
    // Credits holding only "credits" = "10" log "current credits = 10 totalCredits = " with
    // nothing after it.
    auto value = [&](const char* key) {
        auto it = dict.find(key);
        return it != dict.end() && it->second ? *it->second : std::string();
    };
    tu::logLine("I got OfferwallAdCreditedEvent, current credits = " + value("credits") +
                " totalCredits = " + value("totalCredits"));
}
void AdsManager::GetOfferwallCreditsFailedEvent(const tu::AdError& error) {
    tu::logLine("I got GetOfferwallCreditsFailedEvent, " + errorText(error));
}
void AdsManager::OfferwallAvailableEvent(bool available) {
    tu::logLine(std::string("I got OfferwallAvailableEvent, value = ") + tu::boolText(available));
}

// --- interstitials
// --------------------------------------------------------------------------------------------

void AdsManager::InterstitialAdReadyEvent() { tagged("I got InterstitialAdReadyEvent"); }
// Written out because the wording differs from errorText: "code: 7" here against "code :  7"
// there. Sharing the helper would change the log line.
void AdsManager::InterstitialAdLoadFailedEvent(const tu::AdError& error) {
    tagged("I got InterstitialAdLoadFailedEvent, code: " + std::to_string(error.code) +
           ", description : " + error.description);
}
void AdsManager::InterstitialAdShowSucceededEvent() { tagged("I got InterstitialAdShowSucceededEvent"); }
void AdsManager::InterstitialAdShowFailedEvent(const tu::AdError& error) {
    tagged("I got InterstitialAdShowFailedEvent, " + errorText(error));
}
void AdsManager::InterstitialAdClickedEvent() { tagged("I got InterstitialAdClickedEvent"); }
void AdsManager::InterstitialAdOpenedEvent() { tagged("I got InterstitialAdOpenedEvent"); }

void AdsManager::InterstitialAdClosedEvent() {
    tagged("I got InterstitialAdClosedEvent");
    // Cleared before the outcome is handed on, so the paused screen's handler already sees that no
    // ad is showing. In any state other than PAUSING, clearing the flag is all a close does.
    showingAd = false;
    if (GameManager::state == GameState::PAUSING) handOn(AdsOutcome::PausedAdClosed);
}

void AdsManager::InterstitialAdReadyDemandOnlyEvent(const std::string& id) {
    tagged("I got InterstitialAdReadyDemandOnlyEvent for instance: " + id);
}
// Has its own wording too, such as "error code: 7,error description : no fill", with no space
// after the comma; the show-failed line below differs again in its spacing.
void AdsManager::InterstitialAdLoadFailedDemandOnlyEvent(const std::string& id, const tu::AdError& error) {
    tagged("I got InterstitialAdLoadFailedDemandOnlyEvent for instance: " + id +
           ", error code: " + std::to_string(error.code) + ",error description : " + error.description);
}
void AdsManager::InterstitialAdShowFailedDemandOnlyEvent(const std::string& id, const tu::AdError& error) {
    tagged("I got InterstitialAdShowFailedDemandOnlyEvent for instance: " + id +
           ", error code :  " + std::to_string(error.code) + ",error description : " + error.description);
}
void AdsManager::InterstitialAdClickedDemandOnlyEvent(const std::string& id) {
    tagged("I got InterstitialAdClickedDemandOnlyEvent for instance: " + id);
}
void AdsManager::InterstitialAdOpenedDemandOnlyEvent(const std::string& id) {
    tagged("I got InterstitialAdOpenedDemandOnlyEvent for instance: " + id);
}
// Leaves showingAd alone and resumes nothing; that belongs to InterstitialAdClosedEvent, the
// counterpart of the showInterstitial call made by ShowInterstitialAd.
void AdsManager::InterstitialAdClosedDemandOnlyEvent(const std::string& id) {
    tagged("I got InterstitialAdClosedDemandOnlyEvent for instance: " + id);
}

// --- banner
// ---------------------------------------------------------------------------------------------------

void AdsManager::BannerAdLoadedEvent() {
    tagged("I got BannerAdLoadedEvent");
    // Loading does not put the banner on screen; this call does. It serves the delayed request and
    // the one made by startOnLiveService alike.
    tu::adsService().displayBanner();
}

void AdsManager::BannerAdLoadFailedEvent(const tu::AdError&) { requestBanner(); }

void AdsManager::BannerAdClickedEvent() { tagged("I got BannerAdClickedEvent"); }
void AdsManager::BannerAdScreenPresentedEvent() { tagged("I got BannerAdScreenPresentedEvent"); }
void AdsManager::BannerAdScreenDismissedEvent() { tagged("I got BannerAdScreenDismissedEvent"); }
void AdsManager::BannerAdLeftApplicationEvent() { tagged("I got BannerAdLeftApplicationEvent"); }

// --- impressions
// ----------------------------------------------------------------------------------------------

void AdsManager::ImpressionSuccessEvent(const tu::AdImpressionData& data) {
    // The tag is a plain character pointer and cannot be added to a literal, so it is made a
    // std::string first. These lines bypass `tagged` because they carry their own tag.
    tu::logLine(std::string(kImpressionTag) + "I got ImpressionSuccessEvent ToString(): " + data.text);
    tu::logLine(std::string(kImpressionTag) + "I got ImpressionSuccessEvent allData: " + data.allData);
}

// The operations run the normal entry points, so noAds also stops the interstitial and the banner
// when they are asked for from here. For ShowRewardedVideo, the isForBomb value listed above
// decides which reward is paid. loadTime is static and so belongs to the class, not to this one
// controller.
void AdsManager::inspect(tu::Inspector& in) {
    in.field("isForBomb", isForBomb);
    in.field("showingAd", showingAd);
    in.field("loadTime", loadTime);
    in.op("ShowRewardedVideo", [this] { ShowRewardedVideo(); });
    in.op("LoadInterstitialAd", [this] { LoadInterstitialAd(); });
    in.op("ShowInterstitialAd", [this] { ShowInterstitialAd(); });
    in.op("showBanner", [this] { showBanner(); });
    in.op("HideBanner", [] { HideBanner(); });
}
