// A round's replay record in play: the recorder that writes its stream from a session's ticks, and the player that
// reads the stream back as ticks and service answers. The record's bytes, its layout and its limits are
// replay_format.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/replay_format.h"
#include "platform/service_tap.h"
#include "platform/session.h"

namespace tu {

/// The bounds a record's items keep (kMaxItemsPerTick, kItemsBeyondFrames) and the service events it may hold
/// (ServiceInvitations); the recorder and the reader keep the same account, so nothing recorded is refused.
class ItemAccount {
public:
    void frame();
    /// One input or service event delivered before the next frame; empty, or why a record may not hold it.
    std::string item();
    void called(ServiceCall call) { invited_.called(call); }
    std::string raised(const ServiceEventRecord& e);

private:
    uint64_t frames_ = 0, items_ = 0;
    uint32_t tick_ = 0;
    ServiceInvitations invited_;
};

/// Writes a session's ticks into a record from its first scene load, and again from each world built afresh for a
/// round (kFreshRoundScene). When a round ends (the lose popup, Home, or a new round started from the pause popup)
/// it hands the record up to that tick to `roundEnded`; it goes on recording until the next fresh world.
class Recorder final : public TickObserver, public ServiceLog {
public:
    using Finished = std::function<void(const Replay&)>;
    Recorder(std::function<uint64_t()> stateHash, Finished roundEnded);

    /// The record as it stands now (for a round interrupted by quitting); nullopt before the first load.
    std::optional<Replay> snapshot(ReplayEnd end);
    bool started() const { return started_; }
    /// A command the record cannot hold ran (a fixture, a field set by hand): nothing more is handed up.
    void spoil(const std::string& why);
    const std::string& spoiled() const { return spoiled_; }
    int32_t roundScore() const { return score_; }

    void event(const TickEvent& e) override;
    void frameBegin(const TickInput& in) override;
    void frameEnd(const RoundView& round) override;
    void beforeFreshRound() override;
    ServiceLog* serviceLog() override { return this; }
    void answer(int64_t value) override;
    void serviceCall(ServiceCall call) override;
    void serviceEvent(int depth, const ServiceEventRecord& e) override;

private:
    void begin();
    void flushIdle();
    void writeRuns(std::vector<uint8_t>& out) const;
    Replay finish(ReplayEnd end);

    std::function<uint64_t()> stateHash_;
    Finished roundEnded_;
    Replay rec_;
    bool started_ = false, inRound_ = false, over_ = false;
    std::string spoiled_;
    int32_t qx_ = 0, qy_ = 0;
    int64_t vx_ = 0, vy_ = 0;  // the last frame's pointer step: what a drag step is predicted by
    bool held_ = false;
    uint64_t idle_ = 0, frames_ = 0;
    // The straight run of held frames being gathered: its start, the step before it, its points, and the
    // range of glide speeds (1/1024 quanta per frame) that reach every point.
    std::vector<std::pair<int32_t, int32_t>> seg_;
    int64_t segX0_ = 0, segY0_ = 0, segVx_ = 0, segVy_ = 0;
    int64_t segLoX_ = 0, segHiX_ = 0, segLoY_ = 0, segHiY_ = 0;
    bool extendGlide(int32_t x, int32_t y);
    std::vector<std::string> names_;  // call names in the order the stream first wrote them
    int32_t score_ = 0, tier_ = 0, startLevel_ = 0;
    ItemAccount account_;
    bool ended_ = false;

public:
    /// The round being recorded ended (its record was handed up, or is ready to be).
    bool roundEnded() const { return ended_; }
};

/// Reads a record's stream as tick inputs and answers the replay taps from it.
class ReplayPlayer final : public ServiceSource {
public:
    explicit ReplayPlayer(const Replay& r) : r_(r) {}

    enum class Next { Tick, End, Error };
    /// The next tick to step (events are one tick each, frameless; frames one each).
    Next next(TickInput& out);
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }
    /// The stream byte read next, and whether frames of an idle run or a glide are still to come before it.
    size_t position() const { return pos_; }
    bool inRun() const { return idleLeft_ || glideLeft_; }

    bool nextAnswer(int64_t& value) override;
    bool nextCall(ServiceCall call) override;
    bool nextEvent(int depth, ServiceEventRecord& e) override;
    void fail(const std::string& why) override;

private:
    bool more() const { return pos_ < r_.stream.size(); }
    bool readVar(uint64_t& v);
    bool readZz(int64_t& v);
    bool readStr(std::string& s);

    const Replay& r_;
    size_t pos_ = 0;
    uint64_t idleLeft_ = 0, glideLeft_ = 0;
    int64_t glideI_ = 0, glideX0_ = 0, glideY0_ = 0, glideVx_ = 0, glideVy_ = 0;
    int32_t qx_ = 0, qy_ = 0;
    int64_t vx_ = 0, vy_ = 0;
    bool held_ = false;
    std::vector<std::string> names_;
    std::string error_;
    ItemAccount account_;
    bool countItem();
};

/// A record's stream read through without a game, as a replay reads it: every tick item, and the service answers
/// after each tick taken as the game would ask for them. A stream that does not read (cut, an item the format
/// does not have, a drag with the pointer up, a pointer off every screen, an answer before any tick) fails with
/// the reason its replay gives on reaching it; reading stops after `maxFrames` frames.
struct StreamCheck {
    enum class Outcome { End, Fault, TooLong } outcome = Outcome::End;
    uint64_t frames = 0;  // frames read before the end, the fault or the bound
    std::string why;
};
StreamCheck checkReplayStream(const Replay& r, uint64_t maxFrames);

}  // namespace tu
