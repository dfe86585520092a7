// The last and best rounds in the preference store, written in one flush with the index that names them.
#include "platform/replay_store.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace tu {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The index: "last SCORE SIZE;best SCORE SIZE" (a part is left out while there is no such record).
struct Index {
    std::optional<int32_t> last, best;
    // Lengths of the base64 texts in characters, not of the decoded records; keptRound compares
    // them with the stored text.
    size_t lastSize = 0, bestSize = 0;
};

// A part that does not parse, or that has another name, is skipped, so an empty or damaged index
// reads as fewer rounds kept, not as an error.
Index readIndex(const PrefStore& store) {
    Index ix;
    std::istringstream in(store.getString(kRoundIndexKey));
    std::string part;
    while (std::getline(in, part, ';')) {
        std::istringstream p(part);
        std::string which;
        long long score = 0;
        size_t size = 0;
        // The score is read wider than it is kept so that its range can be tested before the
        // narrowing to int32_t.
        if (!(p >> which >> score >> size) || score < INT32_MIN || score > INT32_MAX) continue;
        if (which == "last") ix.last = int32_t(score), ix.lastSize = size;
        if (which == "best") ix.best = int32_t(score), ix.bestSize = size;
    }
    return ix;
}

// With neither round present this gives an empty string, which readIndex turns back into an empty
// Index.
std::string writeIndex(const Index& ix) {
    std::string out;
    if (ix.last) out += "last " + std::to_string(*ix.last) + " " + std::to_string(ix.lastSize);
    if (ix.best)
        out += (out.empty() ? "" : ";") + std::string("best ") + std::to_string(*ix.best) + " " +
               std::to_string(ix.bestSize);
    return out;
}
}  // namespace

std::string toBase64(const std::vector<uint8_t>& b) {
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    for (size_t i = 0; i < b.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit digits; missing bytes count as zero and
        // their digits become '='. The single byte 0x4D gives digits 19 and 16, so "TQ==".
        uint32_t v =
            uint32_t(b[i]) << 16 | (i + 1 < b.size() ? uint32_t(b[i + 1]) << 8 : 0) | (i + 2 < b.size() ? b[i + 2] : 0);
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < b.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> fromBase64(const std::string& t) {
    if (t.size() % 4) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(t.size() / 4 * 3);
    auto value = [](char c) -> int {
        // strchr would match the terminating NUL and give 64, so a NUL character is turned away
        // first.
        const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
        return p ? int(p - kAlphabet) : -1;
    };
    for (size_t i = 0; i < t.size(); i += 4) {
        // '=' stands for zero bits only in the last two places; in the first two it is outside the
        // alphabet and gives -1.
        int a = value(t[i]), b = value(t[i + 1]), c = t[i + 2] == '=' ? 0 : value(t[i + 2]),
            d = t[i + 3] == '=' ? 0 : value(t[i + 3]);
        if (a < 0 || b < 0 || c < 0 || d < 0 || (t[i + 2] == '=' && t[i + 3] != '=')) return std::nullopt;
        // Padding may end only the final group of four.
        if ((t[i + 2] == '=' || t[i + 3] == '=') && i + 4 != t.size()) return std::nullopt;
        uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        out.push_back(uint8_t(v >> 16));
        if (t[i + 2] != '=') out.push_back(uint8_t(v >> 8));
        if (t[i + 3] != '=') out.push_back(uint8_t(v));
    }
    return out;
}

bool keepRound(PrefStore& store, const Replay& r) {
    std::string text = toBase64(encodeReplay(r));
    Index ix = readIndex(store);
    store.setString(kLastRoundKey, text);
    ix.last = r.header.score;
    ix.lastSize = text.size();
    // Only a round played to its end can be the best one; a round cut short by closing the game is only the last.
    bool ended = r.header.end != ReplayEnd::Interrupted;
    // An equal score leaves the earlier best in place. When the best record's key is absent, the
    // index's score does not count and this round takes its place.
    if (ended && (!ix.best || r.header.score > *ix.best || !store.hasKey(kBestRoundKey))) {
        store.setString(kBestRoundKey, text);
        ix.best = r.header.score;
        ix.bestSize = text.size();
    }
    // Written after both records are settled, so that its scores and lengths describe the texts
    // set above and go out in the same flush.
    store.setString(kRoundIndexKey, writeIndex(ix));
    return store.flush();
}

std::optional<Replay> keptRound(const PrefStore& store, const char* key, std::string& why) {
    Index ix = readIndex(store);
    bool last = std::string(key) == kLastRoundKey;
    std::string text = store.getString(key);
    // The text and its index entry must both be present.
    if (text.empty() || !(last ? ix.last : ix.best)) return why = "no round is kept", std::nullopt;
    if (text.size() != (last ? ix.lastSize : ix.bestSize))
        return why = "the kept round does not match its index", std::nullopt;
    auto bytes = fromBase64(text);
    if (!bytes) return why = "the kept round is not base64", std::nullopt;
    return decodeReplay(bytes->data(), bytes->size(), why);
}

}  // namespace tu
