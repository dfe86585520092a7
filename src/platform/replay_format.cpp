// The replay record's bytes: its header and summary written and read, its checksum, and what a record may name.
#include "platform/replay_format.h"

#include <array>
#include <cstring>

#ifndef TIERUP_VERSION
#define TIERUP_VERSION "tierup-1.4"
#endif

namespace tu {

const char* gameVersion() { return TIERUP_VERSION; }

namespace {

using namespace replay_wire;

constexpr char kMagic[4] = {'T', 'U', 'r', 'p'};
constexpr size_t kPrefix = 12;
constexpr size_t kMaxPrefs = 4096;

uint32_t crc32(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

// The score server's client keeps its token and its unsent records under "server.": a secret and records have
// no place in a record, which the server publishes for anyone to watch. The local services keep their own state
// in the store too (the reminder schedule, the local high-score board, and what they set aside as unreadable):
// a replay calls no service, so it could never rebuild those keys, and what the game got from the services is in
// the record as their answers. Counted in the final state, every round they touched would be refused.
bool isReplayKey(const std::string& key) {
    for (const char* own : {"replay.", "server.", "LocalNotifications", "LocalLeaderboard"})
        if (key.rfind(own, 0) == 0) return true;
    return false;
}

bool isRoundId(const std::string& id) {
    if (id.empty()) return true;
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

uint64_t roundHash(uint64_t stateHash, const std::string& round) {
    if (round.empty()) return stateHash;
    uint64_t h = stateHash;
    for (unsigned char c : "round:" + round) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::vector<uint8_t> encodeReplay(const Replay& r) {
    std::vector<uint8_t> body;
    Writer w{body};
    const ReplayHeader& h = r.header;
    w.str(h.version);
    w.var(h.seed);
    for (uint64_t v : {h.board.state, h.board.inc, h.wheel.state, h.wheel.inc}) w.fixed(v, 8);
    w.zz(h.clock);
    w.var(h.prefs.size());
    for (const auto& e : h.prefs) {
        w.str(e.key);
        w.u8(e.isInt ? 0 : 1);
        if (e.isInt)
            w.zz(e.i);
        else
            w.str(e.s);
    }
    w.var(h.carry.values.size());
    for (const auto& [k, v] : h.carry.values) {
        w.str(k);
        w.zz(v);
    }
    w.str(h.round);
    w.var(h.frames);
    w.zz(h.score);
    w.zz(h.tier);
    w.zz(h.startLevel);
    w.fixed(h.hash, 8);
    w.u8(uint8_t(h.end));
    w.var(r.stream.size());
    body.insert(body.end(), r.stream.begin(), r.stream.end());

    std::vector<uint8_t> out(kMagic, kMagic + 4);
    Writer o{out};
    o.fixed(kReplayVersion, 2);
    o.fixed(0, 2);
    o.fixed(body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    o.fixed(crc32(out.data(), out.size()), 4);
    return out;
}

std::optional<Replay> decodeReplay(const uint8_t* data, size_t size, std::string& why) {
    if (size > kMaxReplayBytes + kPrefix + 4) return why = "the record is larger than any round's", std::nullopt;
    if (size < kPrefix + 4 || std::memcmp(data, kMagic, 4) != 0) return why = "not a replay record", std::nullopt;
    Reader head{data, size, 4};
    uint64_t version = head.fixed(2);
    head.fixed(2);
    uint64_t bodyLen = head.fixed(4);
    if (version != kReplayVersion)
        return why = "replay format " + std::to_string(version) + " is not " + std::to_string(kReplayVersion),
               std::nullopt;
    if (bodyLen != size - kPrefix - 4) return why = "the record is truncated or has bytes after its end", std::nullopt;
    uint32_t stored = uint32_t(Reader{data, size, kPrefix + size_t(bodyLen)}.fixed(4));
    if (stored != crc32(data, kPrefix + size_t(bodyLen)))
        return why = "the record's checksum does not match", std::nullopt;

    Reader rd{data, kPrefix + size_t(bodyLen), kPrefix};
    Replay r;
    ReplayHeader& h = r.header;
    h.version = rd.str();
    // A record replays only on the rules it was played by: another version's would depart from it somewhere.
    if (rd.ok && h.version != gameVersion())
        return why = "recorded by " + (h.version.empty() ? std::string("an unnamed build") : h.version) +
                     ", this game is " + gameVersion(),
               std::nullopt;
    h.seed = rd.var();
    h.board.state = rd.fixed(8);
    h.board.inc = rd.fixed(8);
    h.wheel.state = rd.fixed(8);
    h.wheel.inc = rd.fixed(8);
    h.clock = rd.zz();
    uint64_t count = rd.var();
    if (count > kMaxPrefs) return why = "too many preferences in the record", std::nullopt;
    for (uint64_t i = 0; i < count && rd.ok; ++i) {
        PrefStore::Entry e{rd.str(), rd.u8() == 0, 0, {}};
        if (e.isInt) {
            int64_t v = rd.zz();
            if (!fitsInt32(v)) return why = "a preference value out of range", std::nullopt;
            e.i = int32_t(v);
        } else {
            e.s = rd.str();
        }
        h.prefs.push_back(std::move(e));
    }
    uint64_t carried = rd.var();
    if (carried > kMaxPrefs) return why = "too many carried values in the record", std::nullopt;
    for (uint64_t i = 0; i < carried && rd.ok; ++i) {
        std::string key = rd.str();
        h.carry.values.emplace_back(std::move(key), rd.zz());
    }
    h.round = rd.str();
    if (rd.ok && !isRoundId(h.round)) return why = "the record's round id is malformed", std::nullopt;
    h.frames = rd.var();
    int64_t score = rd.zz(), tier = rd.zz(), level = rd.zz();
    h.hash = rd.fixed(8);
    uint8_t end = rd.u8();
    uint64_t streamLen = rd.var();
    if (!rd.ok || !fitsInt32(score) || !fitsInt32(tier) || !fitsInt32(level) || end > uint8_t(ReplayEnd::Home) ||
        streamLen != rd.n - rd.pos)
        return why = "the record's fields are malformed", std::nullopt;
    if (h.frames > kMaxReplayFrames) return why = "the record claims more frames than a round may have", std::nullopt;
    h.score = int32_t(score);
    h.tier = int32_t(tier);
    h.startLevel = int32_t(level);
    h.end = ReplayEnd(end);
    r.stream.assign(data + rd.pos, data + rd.n);
    return r;
}

}  // namespace tu
