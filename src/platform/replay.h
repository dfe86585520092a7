// A round's replay record: its format, the recorder that writes it from a session's ticks, and its reader.
//
// A record holds what a round depends on: the game's version, the seed and both generators' states, the local
// clock, every preference (the saved record "Data" among them) and the game's carried values (session.h) at the
// round's start, where its world was built afresh, and from there every tick's input and every answer of the
// outside services, in the order they happened. The
// summary at the end (frames, score, highest tier, state hash, how the round ended) is what a replay must come
// to. A replay starts a fresh session from the header and feeds it the stream.
//
// What a stream may hold is what a player can do and what the services say back: the pointer, Back, focus and
// pause, taps on controls shown and interactable at that tick, clock corrections, and the services' answers to
// the game's questions (their events only as the calls asked for them: ServiceInvitations), within
// kMaxItemsPerTick and kItemsBeyondFrames. Its first item is the Load of the round's world; no other load, no
// seed. The verifier refuses anything else with its reason, and the recorder hands up no record that holds it.
//
// Byte layout, little-endian; "varint" is LEB128, "zz" a zigzag varint, "str" a varint length and UTF-8 bytes:
//
//   0   4  magic "TUrp"
//   4   2  format version (kReplayVersion)
//   6   2  flags (0)
//   8   4  body length N (at most kMaxReplayBytes)
//   12  N  body:  str version · varint seed · 4 × u64 generators (board state, inc; wheel state, inc) ·
//                 zz clock (local seconds) · varint preference count, each: str key, u8 kind (0 int, 1 text),
//                 zz value or str · varint carried count, each: str key, zz value · str round · varint frames ·
//                 zz score · zz tier · zz start level · u64 state hash · u8 end (ReplayEnd) · varint stream length M ·
//                 M stream bytes
//   12+N 4 CRC-32 (IEEE 802.3) of bytes [0, 12 + N)
//
// The stream is a list of items; each opens with a byte whose low 4 bits are the item and high 4 bits its
// parameter:
//   0 end · 1 idle: varint n, n + 1 frames with the pointer as it was (held stays held, no press or release) ·
//   2 frame: parameter bits 1 down, 2 up, 4 held, 8 back; zz dx, zz dy in pointer quanta from the last
//   position · 3 move: a held frame whose step differs from the last frame's step by one byte of two signed
//   nibbles (x high, y low) · 4 focus (parameter:
//   gained) · 5 pause (parameter: paused) · 6 call: parameter bit 1 an argument follows, bit 2 the name is
//   a varint index into the names earlier calls wrote; str name or index [zz arg] ·
//   7 clock: zz local seconds · 8 load: varint scene · 9 seed: varint · 10 answer: parameter 0 or 1, or 2 and a
//   zz value · 11 service call: u8 code · 12 service event: parameter = call depth; u8 code, u8 fields present
//   (1 flag, 2 number, 4 text1, 8 text2), then zz number, str text1, str text2 as present · 13 move: as 3,
//   with two signed bytes · 14 glide: varint n, zz vx, zz vy: n + 1 held frames on a straight line from where
//   the pointer is, frame i at start + floor((i·v + 512) / 1024) quanta in each axis.
//   15 nudge: a held frame whose step differs from the last by at most 1 in x and y, parameter (dx+1)·3+(dy+1).
// An idle frame's step is zero; a drag along a straight line at an even pace is one glide.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/pref_store.h"
#include "platform/random.h"
#include "platform/service_tap.h"
#include "platform/session.h"

namespace tu {

constexpr uint16_t kReplayVersion = 3;
constexpr size_t kMaxReplayBytes = 4u << 20;           // a record beyond this is refused unread
constexpr uint64_t kMaxReplayFrames = 60ull * 60 * 60 * 3;  // three hours of play: more is refused
/// A player's inputs and the services' events between two frames: no hand and no service makes more. Each costs a
/// replay about what a frame does, so a record costs at most about what its frames cost to play.
constexpr uint32_t kMaxItemsPerTick = 32;
/// A record's inputs and service events in all: this many, and one more for each frame before them.
constexpr uint64_t kItemsBeyondFrames = 1024;

/// The rules a record was played by: a record of another version is refused when it is read (the version
/// changes whenever a change of the rules would make an older record play differently).
const char* gameVersion();

enum class ReplayEnd : uint8_t { Interrupted = 0, Lost = 1, Home = 2 };

struct ReplayHeader {
    std::string version;
    uint64_t seed = 1;
    Pcg32 board, wheel;
    int64_t clock = 0;
    std::vector<PrefStore::Entry> prefs;
    Carry carry;
    /// The round the score server issued this one as (32 lower-case hex digits); empty for an offline round.
    std::string round;
    // summary
    uint64_t frames = 0;
    int32_t score = 0, tier = 0, startLevel = 0;
    uint64_t hash = 0;
    ReplayEnd end = ReplayEnd::Interrupted;
};

struct Replay {
    ReplayHeader header;
    std::vector<uint8_t> stream;
};

/// Whether `id` is a round id a record can name: empty (offline) or 32 lower-case hex digits.
bool isRoundId(const std::string& id);
/// A round's state hash as its record states it: the state's own hash, with the round's id folded in when it has
/// one, so that the same play for another round hashes otherwise.
uint64_t roundHash(uint64_t stateHash, const std::string& round);

/// The bytes of a record.
std::vector<uint8_t> encodeReplay(const Replay& r);
/// Reads a record; nullopt with why when it is not one (bad magic, version, length, checksum, fields).
std::optional<Replay> decodeReplay(const uint8_t* data, size_t size, std::string& why);

/// Whether a preference key is one of the replay store's own, the score server client's ("server.": its token
/// and unsent records) or a local service's (the reminder schedule, the local board); such keys are never part
/// of a record's snapshot or its state hash.
bool isReplayKey(const std::string& key);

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
