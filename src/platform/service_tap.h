// The seam between the game and its outside services, where a session records or replays their answers.
//
// Model. While a session runs, the game reaches its services through taps installed in front of them. A
// recording tap forwards every call to the service that was installed before (a front end's local services or
// the scripted ones), and tells the session's observer each answer the game read (a rewarded video ready, an
// interstitial ready, a notification id), each call the game made, and each event the service raised, with
// the depth of service calls it was raised in (0: between frames or in the services' own delivery). A replay
// tap calls no service at all: it answers from the record and raises the recorded events at the same points,
// so the game cannot tell the two apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tu {

/// One event a service raised, in a form that survives a record: the event's code and its arguments.
struct ServiceEventRecord {
    uint8_t code = 0;
    bool flag = false;
    int32_t number = 0;
    std::string text1, text2;
    bool operator==(const ServiceEventRecord&) const = default;
};

/// The codes of the game's calls into its services (what a record checks the replay makes in the same order).
enum class ServiceCall : uint8_t {
    AdsValidate = 1,
    AdsInit,
    AdsShowRewarded,
    AdsLoadInterstitial,
    AdsShowInterstitial,
    AdsLoadBanner,
    AdsDisplayBanner,
    AdsDestroyBanner,
    AdsPause,
    GamesInitialise,
    GamesSignIn,
    GamesSignOut,
    GamesSubmit,
    GamesShowBoard,
    kLast = GamesShowBoard
};

/// Where a recording tap reports (the session's recorder).
class ServiceLog {
public:
    virtual ~ServiceLog() = default;
    virtual void answer(int64_t value) = 0;
    virtual void serviceCall(ServiceCall call) = 0;
    virtual void serviceEvent(int depth, const ServiceEventRecord& e) = 0;
};

/// Where a replay tap reads from (the replay being played). Each read checks that the record holds what the
/// game asks for next; a mismatch is reported through fail() and the tap answers as harmlessly as it can.
class ServiceSource {
public:
    virtual ~ServiceSource() = default;
    virtual bool nextAnswer(int64_t& value) = 0;
    virtual bool nextCall(ServiceCall call) = 0;
    /// The next record item when it is an event raised at `depth`; false (nothing consumed) otherwise.
    virtual bool nextEvent(int depth, ServiceEventRecord& e) = 0;
    virtual void fail(const std::string& why) = 0;
};

/// The taps of one session; installing them replaces the installed services until destroyed.
class ServiceTaps {
public:
    virtual ~ServiceTaps() = default;
    virtual void setLog(ServiceLog* log) = 0;
};

/// Taps over the services installed now (the scripted ones when none).
std::unique_ptr<ServiceTaps> installRecordingTaps();
/// Taps that answer from `source` and call nothing outside.
std::unique_ptr<ServiceTaps> installReplayTaps(ServiceSource& source);

/// The highest event code a record may hold.
uint8_t lastServiceEventCode();
/// The event's name as the services name it ("rewardedVideoAdRewarded"); "event N" for a code they do not have.
std::string serviceEventName(uint8_t code);

/// What the game asked its services for in a record so far, and so which events a service could raise next: a
/// rewarded video's events only for a video asked for, each once per showing (its reward among them); an
/// interstitial's showing likewise; a banner's clicks only for a banner asked for; none of the offer wall's or of
/// the demand-only calls, which the game never makes. What a service says of itself (an ad loaded or not, an
/// impression, a change of availability, a sign-in's answer) comes whenever it likes.
class ServiceInvitations {
public:
    void called(ServiceCall call);
    /// Takes one event as raised; empty when a service could raise it now, else why not.
    std::string raised(const ServiceEventRecord& e);

private:
    uint32_t rewardedShows_ = 0, interstitialShows_ = 0, bannerLoads_ = 0;
    uint32_t seen_[64] = {};
};

}  // namespace tu
