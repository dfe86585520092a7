// The desktop game's advertising service: a full-screen "advertisement" card with a countdown and a close
// control, and a strip at the bottom for the banner. The front end draws both from this state.
//
// Model. Times are real seconds, counted from Runtime::unscaledDeltaTime at each tick (the game's time scale
// does not stop an advertisement; an application pause does). Loads take loadSeconds, then report.
// - Rewarded videos: available loadSeconds after init and after each show. Shown, the card counts
//   rewardedSeconds down; the player may close it at any time, and only a video watched to the end pays
//   (ended at zero; rewarded, then closed, when the player closes the card).
// - Interstitials: a load reports ready (or load failed) after loadSeconds; shown, the card can be closed
// once
//   interstitialSeconds have run.
// - Banner: loads take loadSeconds, then loaded or load failed; displayed, the strip shows until destroyed.
// Availability and failures come from settings so a player can try every path (see LocalAdsOptions).
#pragma once

#include <cstdint>
#include <string>

#include "platform/scripted_services.h"
#include "platform/services.h"

namespace tu {

enum class LocalAdMode { Ready, None, Fail };  // works / never available / shows fail (banner: loads fail)

struct LocalAdsOptions {
    LocalAdMode rewarded = LocalAdMode::Ready;
    LocalAdMode interstitial = LocalAdMode::Ready;
    LocalAdMode banner = LocalAdMode::Ready;
    float loadSeconds = 2;
    float rewardedSeconds = 15;
    float interstitialSeconds = 5;
    /// From the settings ADS_REWARDED, ADS_INTERSTITIAL, ADS_BANNER (ready|none|fail), ADS_LOADTIME,
    /// ADS_REWARDED_SECONDS, ADS_INTERSTITIAL_SECONDS (environment TIERUP_<NAME>); unreadable values keep
    /// the defaults above, with a log line.
    static LocalAdsOptions fromSettings();
};

enum class AdCardKind { None, Rewarded, Interstitial };

struct AdCard {
    AdCardKind kind = AdCardKind::None;
    float secondsLeft = 0;  // countdown shown on the card
    bool closable = false;  // the close control works now
    bool watched = false;   // a rewarded video ran to the end: closing pays
};

enum class LocalBanner { None, Loading, Loaded, Shown };

class LocalAds final : public AdsService, public TickedService {
public:
    explicit LocalAds(LocalAdsOptions options = LocalAdsOptions::fromSettings());

    void validateIntegration() override {}
    void init(const std::string& appKey) override;
    bool isRewardedVideoAvailable() override { return rewardedAvailable_; }
    void showRewardedVideo() override;
    void loadInterstitial() override;
    bool isInterstitialReady() override { return interstitialReady_; }
    void showInterstitial() override;
    void loadBanner(BannerSize size, BannerPosition position) override;
    void displayBanner() override;
    void destroyBanner() override;
    void onApplicationPause(bool paused) override { paused_ = paused; }
    void tick() override;

    // --- for the front end ---
    const AdCard& card() const { return card_; }
    /// The card's close control. Closing a rewarded video early forfeits the reward.
    void close();
    /// A click on the card's advertisement (reported as clicked, nothing opens).
    void clickCard();
    LocalBanner banner() const { return banner_; }
    bool bannerVisible() const { return banner_ == LocalBanner::Shown; }
    const LocalAdsOptions& options() const { return options_; }

    /// Advances by seconds of real time; tick() uses the runtime's last frame time.
    void advance(float seconds);

private:
    void startRewardedLoad();
    void finishCard();
    LocalAdsOptions options_;
    TickQueue queue_;
    AdCard card_;
    bool initialised_ = false, paused_ = false;
    bool rewardedAvailable_ = false, interstitialReady_ = false;
    float rewardedLoadLeft_ = -1, interstitialLoadLeft_ = -1, bannerLoadLeft_ = -1;  // <0: no load running
    LocalBanner banner_ = LocalBanner::None;
};

}  // namespace tu
