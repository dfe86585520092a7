// The advertising controller: one per run, survives scene loads; starts the mediation service, logs its
// events and turns a paid-out rewarded video into the asking popup's reward (free bomb or doubled coins).
//
// The controller stands below the screens: it knows none of them. What a report leads to in the game (a reward,
// a closed offer, a resumed round, a toast) is handed to it by whoever acts on it: each screen registers, for
// itself, what to do with the outcome it stands for, and the scene gives the controller its toast.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/services.h"

// The outcomes of the service's reports that a screen acts on; one handler for each.
enum class AdsOutcome {
    FreeBomb,            // a rewarded video asked with isForBomb paid out
    DoubleCoins,         // a rewarded video asked without it paid out
    RewardedShowFailed,  // a rewarded video could not be shown, whoever asked (after the toast)
    PausedAdClosed,      // an interstitial closed while the round was paused
};

class AdsManager : public tu::Component {
public:
    TU_COMPONENT(AdsManager)
    std::string appKey;  // scene data: the application key the service is started with
    // Scene data: shows a refusal the player should see (the text's term); none shows nothing.
    std::function<void(const std::string&)> toast;
    bool isForBomb = false;  // set by the asking popup just before ShowRewardedVideo: true continue, false lose
    bool showingAd = false;  // an interstitial was asked to show and has not been reported closed yet
    static inline AdsManager* instance = nullptr;
    static inline float loadTime = 3;  // seconds (scaled) before the banner is requested

    // Fixed tags in front of the service-event log lines (offer-wall lines carry none).
    static constexpr const char* kTag = "[AdsManager] ";
    static constexpr const char* kImpressionTag = "[AdsManager-Impression] ";

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    bool isRewardedVideoReady();
    void ShowRewardedVideo();
    void LoadInterstitialAd();
    void ShowInterstitialAd();
    void showBanner();
    static void HideBanner();
    /// A round resumed from its record has gone on live. The live service never saw the start-up (the replayed
    /// part was answered from the record), so it is started here, on `live` itself so that none of it enters the
    /// round's record, and the handlers move to the service now in use.
    void startOnLiveService(tu::AdsService& live);

    /// `owner` will act on `outcome` by `handle`, in place of whoever did before. The handler runs only while
    /// its owner exists; an owner on its way out drops its own with `dropHandler` (another's stays).
    static void setHandler(AdsOutcome outcome, const tu::Component& owner, std::function<void()> handle);
    static void dropHandler(AdsOutcome outcome, const tu::Component& owner);

    // Handlers of the service's events, in the order they are registered.
    void RewardedVideoAdOpenedEvent();
    void RewardedVideoAdClosedEvent();
    void RewardedVideoAvailabilityChangedEvent(bool available);
    void RewardedVideoAdStartedEvent();
    void RewardedVideoAdEndedEvent();
    void RewardedVideoAdRewardedEvent(const tu::AdPlacement& ssp);
    void RewardedVideoAdShowFailedEvent(const tu::AdError& error);
    void RewardedVideoAdClickedEvent(const tu::AdPlacement& ssp);
    void RewardedVideoAdOpenedDemandOnlyEvent(const std::string& instanceId);
    void RewardedVideoAdClosedDemandOnlyEvent(const std::string& instanceId);
    void RewardedVideoAdLoadedDemandOnlyEvent(const std::string& instanceId);
    void RewardedVideoAdRewardedDemandOnlyEvent(const std::string& instanceId);
    void RewardedVideoAdShowFailedDemandOnlyEvent(const std::string& instanceId, const tu::AdError& error);
    void RewardedVideoAdClickedDemandOnlyEvent(const std::string& instanceId);
    void RewardedVideoAdLoadFailedDemandOnlyEvent(const std::string& instanceId, const tu::AdError& error);
    void OfferwallClosedEvent();
    void OfferwallOpenedEvent();
    void OfferwallShowFailedEvent(const tu::AdError& error);
    void OfferwallAdCreditedEvent(const tu::OfferwallCredits& dict);
    void GetOfferwallCreditsFailedEvent(const tu::AdError& error);
    void OfferwallAvailableEvent(bool available);
    void InterstitialAdReadyEvent();
    void InterstitialAdLoadFailedEvent(const tu::AdError& error);
    void InterstitialAdShowSucceededEvent();
    void InterstitialAdShowFailedEvent(const tu::AdError& error);
    void InterstitialAdClickedEvent();
    void InterstitialAdOpenedEvent();
    void InterstitialAdClosedEvent();
    void InterstitialAdReadyDemandOnlyEvent(const std::string& instanceId);
    void InterstitialAdLoadFailedDemandOnlyEvent(const std::string& instanceId, const tu::AdError& error);
    void InterstitialAdShowFailedDemandOnlyEvent(const std::string& instanceId, const tu::AdError& error);
    void InterstitialAdClickedDemandOnlyEvent(const std::string& instanceId);
    void InterstitialAdOpenedDemandOnlyEvent(const std::string& instanceId);
    void InterstitialAdClosedDemandOnlyEvent(const std::string& instanceId);
    void BannerAdLoadedEvent();
    void BannerAdLoadFailedEvent(const tu::AdError& error);
    void BannerAdClickedEvent();
    void BannerAdScreenPresentedEvent();
    void BannerAdScreenDismissedEvent();
    void BannerAdLeftApplicationEvent();
    void ImpressionSuccessEvent(const tu::AdImpressionData& impressionData);

    void inspect(tu::Inspector& in) override;

private:
    tu::Routine bannerRoutine();
    void registerHandlers();
    void unregisterHandlers();
    static void requestBanner();
    static void handOn(AdsOutcome outcome);  // to its handler, if it has one whose owner is still there

    struct Handler {
        tu::Handle<const tu::Component> owner;
        std::function<void()> handle;
    };
    // Kept by the class, not the controller: a screen may register before the controller of its scene is made,
    // and the kept controller serves the screens of every later scene load.
    static inline std::array<Handler, 4> handlers_{};

    // Handlers stay registered for the controller's life (one set, however often it is re-activated) and
    // are removed only when it is destroyed, so no event reaches a controller that is gone.
    tu::AdEvents* registeredWith_ = nullptr;
    int firstHandler_ = 0;  // still subscribed: the set is in place (a service reset drops it)
    std::vector<std::function<void()>> unregister_;
};
