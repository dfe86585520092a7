// The advertising controller: one per run, survives scene loads; starts the mediation service, logs its
// events and turns a paid-out rewarded video into the asking popup's reward (free bomb or doubled coins).
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/services.h"

class AdsManager : public tu::Component {
public:
    TU_COMPONENT(AdsManager)
    std::string appKey;      // scene data: the application key the service is started with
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

    // Handlers stay registered for the controller's life (one set, however often it is re-activated) and
    // are removed only when it is destroyed, so no event reaches a controller that is gone.
    tu::AdEvents* registeredWith_ = nullptr;
    int firstHandler_ = 0;  // still subscribed: the set is in place (a service reset drops it)
    std::vector<std::function<void()>> unregister_;
};
