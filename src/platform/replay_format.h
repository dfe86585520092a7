// A round's replay record as bytes: what it holds, its limits, and its writer and reader (the recorder and the
// player that make and play a record's stream are replay.h). Nothing here needs a session or the runtime, so the
// score server reads records with this alone.
//
// A record holds what a round depends on: the game's version, the seed and both generators' states, the local
// clock, every preference (the saved record "Data" among them) and the game's carried values (carry.h) at the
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

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/carry.h"
#include "platform/pref_store.h"
#include "platform/random.h"

namespace tu {

constexpr uint16_t kReplayVersion = 3;
constexpr size_t kMaxReplayBytes = 4u << 20;                // a record beyond this is refused unread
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

/// The record's primitives, shared by the header's reader and writer and the stream's (replay.cpp).
namespace replay_wire {

/// The stream's items, as the low 4 bits of an item's first byte.
enum Op : uint8_t {
    kEnd,
    kIdle,
    kFrame,
    kMove,
    kFocus,
    kPause,
    kCall,
    kClock,
    kLoad,
    kSeed,
    kAnswer,
    kSvcCall,
    kSvcEvent,
    kMove8,
    kGlide,
    kNudge
};

/// Appends fixed little-endian integers, varints (LEB128), zigzag varints and length-prefixed strings.
struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint8_t v) { out.push_back(v); }
    void fixed(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    void var(uint64_t v) {
        do {
            uint8_t b = v & 0x7f;
            v >>= 7;
            out.push_back(uint8_t(b | (v ? 0x80 : 0)));
        } while (v);
    }
    void zz(int64_t v) { var((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    void str(const std::string& s) {
        var(s.size());
        out.insert(out.end(), s.begin(), s.end());
    }
};

/// Reads what Writer writes from bytes [pos, n) of p; the first read past the end, or a varint longer than any
/// this format writes, clears `ok`, and every read after it gives 0 or empty.
struct Reader {
    const uint8_t* p;
    size_t n, pos = 0;
    bool ok = true;
    bool need(size_t k) {
        if (!ok || n - pos < k) ok = false;
        return ok;
    }
    uint8_t u8() { return need(1) ? p[pos++] : 0; }
    uint64_t fixed(int bytes) {
        uint64_t v = 0;
        if (!need(size_t(bytes))) return 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(p[pos++]) << (8 * i);
        return v;
    }
    uint64_t var() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!need(1)) return 0;
            uint8_t b = p[pos++];
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;  // more than ten bytes: not a number this format writes
        return 0;
    }
    int64_t zz() {
        uint64_t u = var();
        return int64_t(u >> 1) ^ -int64_t(u & 1);
    }
    std::string str() {
        uint64_t len = var();
        if (!ok || len > n - pos) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + pos), size_t(len));
        pos += size_t(len);
        return s;
    }
};

inline bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace replay_wire

}  // namespace tu
