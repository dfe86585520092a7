// The desktop game's advertising service: advertisement cards with a countdown, loads that take time, a
// strip.
#include "services/local_ads.h"

#include <algorithm>
#include <cstdlib>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace tu {

namespace {

AdError noFill() { return AdError{509, "No ads to show"}; }
constexpr const char* kPlacement = "DefaultRewardedVideo";

// The empty default makes an unset setting and one set to nothing look alike: both keep def
// without a warning. The match is exact, so "Ready" is refused with one.
LocalAdMode modeSetting(const char* name, LocalAdMode def) {
    std::string v = System::setting(name, "");
    if (v.empty()) return def;
    if (v == "ready") return LocalAdMode::Ready;
    if (v == "none") return LocalAdMode::None;
    if (v == "fail") return LocalAdMode::Fail;
    logWarning(std::string("[LocalAds] setting ") + name + " takes ready, none or fail; keeping the default");
    return def;
}

float secondsSetting(const char* name, float def) {
    std::string v = System::setting(name, "");
    if (v.empty()) return def;
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    // The whole text must be a number: "2.5" is taken, while "2s" leaves end on the "s" and is
    // refused. Infinity and NaN fail the range test.
    if (end && *end == 0 && d >= 0 && d <= 3600) return float(d);
    logWarning(std::string("[LocalAds] setting ") + name + " takes seconds from 0 to 3600; keeping the default");
    return def;
}

// A countdown: true when it ran out during this step (it is then stopped, at -1).
bool runDown(float& left, float seconds) {
    // Below zero means stopped, so zero still counts as running: a load time of 0 finishes on the
    // next step. From 2, steps of 0.5 give true on the fourth.
    if (left < 0) return false;
    left -= seconds;
    if (left > 0) return false;
    left = -1;
    return true;
}

}  // namespace

LocalAdsOptions LocalAdsOptions::fromSettings() {
    LocalAdsOptions o;
    o.rewarded = modeSetting("ADS_REWARDED", o.rewarded);
    o.interstitial = modeSetting("ADS_INTERSTITIAL", o.interstitial);
    o.banner = modeSetting("ADS_BANNER", o.banner);
    o.loadSeconds = secondsSetting("ADS_LOADTIME", o.loadSeconds);
    o.rewardedSeconds = secondsSetting("ADS_REWARDED_SECONDS", o.rewardedSeconds);
    o.interstitialSeconds = secondsSetting("ADS_INTERSTITIAL_SECONDS", o.interstitialSeconds);
    return o;
}

LocalAds::LocalAds(LocalAdsOptions options) : options_(options) {}

void LocalAds::init(const std::string&) {
    // A repeated call must not restart a load already under way.
    if (initialised_) return;
    initialised_ = true;
    startRewardedLoad();
}

void LocalAds::startRewardedLoad() {
    // With None no countdown starts, so the video never becomes available. Fail still loads and
    // reports availability; the refusal comes when it is shown.
    if (options_.rewarded != LocalAdMode::None) rewardedLoadLeft_ = options_.loadSeconds;
}

void LocalAds::showRewardedVideo() {
    if (card_.kind != AdCardKind::None) return;  // one card at a time: the player is looking at one already
    if (!rewardedAvailable_ || options_.rewarded == LocalAdMode::Fail) {
        queue_.post([this] { events().rewardedVideoAdShowFailed.fire(noFill()); });
        return;
    }
    rewardedAvailable_ = false;
    card_ = AdCard{AdCardKind::Rewarded, options_.rewardedSeconds, true, false};
    queue_.post([this] {
        events().rewardedVideoAvailabilityChanged.fire(false);
        events().rewardedVideoAdOpened.fire();
        events().rewardedVideoAdStarted.fire();
    });
}

void LocalAds::loadInterstitial() {
    if (interstitialReady_ || interstitialLoadLeft_ >= 0) return;
    interstitialLoadLeft_ = options_.loadSeconds;
}

void LocalAds::showInterstitial() {
    if (card_.kind != AdCardKind::None) return;
    if (!interstitialReady_ || options_.interstitial == LocalAdMode::Fail) {
        // A refused show also gives up the loaded advertisement, so loadInterstitial() has to run
        // again before the next try.
        interstitialReady_ = false;
        queue_.post([this] { events().interstitialAdShowFailed.fire(noFill()); });
        return;
    }
    interstitialReady_ = false;
    // A length of zero must be closable from the start, because advance() unlocks a card only when
    // its countdown falls from above zero.
    card_ = AdCard{AdCardKind::Interstitial, options_.interstitialSeconds, options_.interstitialSeconds <= 0, false};
    queue_.post([this] {
        events().interstitialAdOpened.fire();
        events().interstitialAdShowSucceeded.fire();
    });
}

void LocalAds::loadBanner(BannerSize, BannerPosition) {
    // A new load replaces whatever the banner was doing, even a strip on show, and restarts its
    // countdown.
    banner_ = LocalBanner::Loading;
    bannerLoadLeft_ = options_.loadSeconds;
}

void LocalAds::displayBanner() {
    // A call made while the banner is still loading is not remembered; it has to come after the
    // load.
    if (banner_ == LocalBanner::Loaded) banner_ = LocalBanner::Shown;
}

void LocalAds::destroyBanner() {
    banner_ = LocalBanner::None;
    // Stopping the countdown keeps a load in progress from bringing the banner back later.
    bannerLoadLeft_ = -1;
}

void LocalAds::close() {
    if (card_.kind == AdCardKind::None || !card_.closable) return;
    finishCard();
}

void LocalAds::clickCard() {
    if (card_.kind == AdCardKind::Rewarded)
        queue_.post([this] { events().rewardedVideoAdClicked.fire(AdPlacement{kPlacement, "Virtual Item", 1}); });
    else if (card_.kind == AdCardKind::Interstitial)
        queue_.post([this] { events().interstitialAdClicked.fire(); });
}

void LocalAds::finishCard() {
    // Copied first, since the reset clears the kind and the watched mark needed below.
    AdCard ended = card_;
    card_ = AdCard{};
    if (ended.kind == AdCardKind::Rewarded) {
        bool pay = ended.watched;
        queue_.post([this, pay] {
            if (pay) events().rewardedVideoAdRewarded.fire(AdPlacement{kPlacement, "Virtual Item", 1});
            events().rewardedVideoAdClosed.fire();
        });
        // The next load starts at the close, not at the show: with the defaults, the next video is
        // ready two seconds after the card goes.
        startRewardedLoad();
    } else {
        queue_.post([this] { events().interstitialAdClosed.fire(); });
    }
}

void LocalAds::advance(float seconds) {
    if (paused_ || seconds <= 0) return;
    if (card_.kind != AdCardKind::None && card_.secondsLeft > 0) {
        // Clamped so that the test for exactly zero holds: 0.01 left and a step of 0.016 give 0,
        // not -0.006. Later steps then skip this block, so the end is reported once.
        card_.secondsLeft = std::max(0.f, card_.secondsLeft - seconds);
        if (card_.secondsLeft == 0) {
            card_.closable = true;
            if (card_.kind == AdCardKind::Rewarded && !card_.watched) {
                card_.watched = true;
                queue_.post([this] { events().rewardedVideoAdEnded.fire(); });
            }
        }
    }
    if (runDown(rewardedLoadLeft_, seconds)) {
        rewardedAvailable_ = true;
        queue_.post([this] { events().rewardedVideoAvailabilityChanged.fire(true); });
    }
    if (runDown(interstitialLoadLeft_, seconds)) {
        // None fails here, at the load; Fail gets as far as ready and is refused in
        // showInterstitial().
        if (options_.interstitial == LocalAdMode::None) {
            queue_.post([this] { events().interstitialAdLoadFailed.fire(noFill()); });
        } else {
            interstitialReady_ = true;
            queue_.post([this] { events().interstitialAdReady.fire(); });
        }
    }
    if (runDown(bannerLoadLeft_, seconds)) {
        // Unlike the interstitial, Fail and None end alike here: the load itself fails.
        if (options_.banner == LocalAdMode::Ready) {
            banner_ = LocalBanner::Loaded;
            queue_.post([this] { events().bannerAdLoaded.fire(); });
        } else {
            banner_ = LocalBanner::None;
            queue_.post([this] { events().bannerAdLoadFailed.fire(noFill()); });
        }
    }
}

void LocalAds::tick() {
    // Advancing first lets events queued by this step go out in the same tick. While paused the
    // countdowns stand still, but queued events are still delivered.
    advance(rt().unscaledDeltaTime());
    queue_.deliver();
}

}  // namespace tu
