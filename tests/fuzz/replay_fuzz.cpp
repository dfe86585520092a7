// libFuzzer target for replay records: the reader on the raw bytes, and the verifier on a stream of the
// fuzzer's behind a good header. Any record may be refused or judged invalid; none may crash, hang or trip a
// sanitizer. The verifier's frame bound is small here so that an input's playing time stays short.
// A stream the verifier refuses unplayed (cut, reordered, out of bounds, more items in a tick than a player makes)
// costs no session or scene. replay.dict holds the items a player's stream is made of: taps by the names the
// controls have, the operations no player can call, and the services' events.
// replay.options turns off libFuzzer's entropic scheduling: its per-input bookkeeping of the features a scene's
// build reaches cost more than a tenth of the run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontends/sim/verify.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/replay.h"

namespace {

constexpr uint64_t kFrameBudget = 60;  // frames per verified input: 1 s of play

// A header as a recorded round has it: the tutorial done, the scripted clock, seed 1, a round started from the menu.
// The path byte's high bits vary what the verifier checks the stream against: a round id the server issued, and
// a carried start level beside the saved record's levelMax (5): none, one it allows, or ones it does not.
tu::Replay withStream(uint8_t path, const uint8_t* data, size_t size) {
    tu::Replay r;
    r.header.version = tu::gameVersion();
    r.header.board.seed(1);
    r.header.wheel.seed(1 ^ 0x5745454cull);
    r.header.clock = tu::Clock::fromCivil(2026, 1, 1, 12, 0, 0);
    r.header.prefs.push_back({"Tut", true, 1, {}});
    if (path & 0x20) r.header.round = "00112233445566778899aabbccddeeff";
    if (int level = 5 * ((path >> 6) & 3)) {
        r.header.prefs.push_back({"Data", false, 0, R"({"levelMax":5})"});
        r.header.carry.set("startFromLevel", level);
    }
    r.header.carry.set("round.start", 1);
    r.header.frames = kFrameBudget;
    r.header.end = tu::ReplayEnd::Lost;
    // Every stream starts with the load of the round's world, as a recorder writes it; the rest is the fuzzer's.
    r.stream = {0x08, uint8_t(0x80 | (tu::kFreshRoundScene & 0x7f)), uint8_t(tu::kFreshRoundScene >> 7)};
    r.stream.insert(r.stream.end(), data, data + size);
    // The header claims the frames a stream that reads through holds, so that it is played rather than refused
    // unplayed for the count alone; a stream longer than the budget, or one that does not read, is refused.
    tu::StreamCheck c = tu::checkReplayStream(r, kFrameBudget);
    if (c.outcome == tu::StreamCheck::Outcome::End) r.header.frames = c.frames;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tu::setLogEcho(false);
    if (size == 0) return 0;
    // The first byte picks the path: most inputs exercise the reader (cheap), one in 32 the verifier, whose fresh
    // session and scene cost far more than reading.
    if (data[0] & 0x1f) {
        std::string why;
        if (auto r = tu::decodeReplay(data + 1, size - 1, why)) sim::verifyReplay(*r, kFrameBudget);
        return 0;
    }
    if (size > 4096) return 0;
    sim::verifyReplay(withStream(data[0], data + 1, size - 1), kFrameBudget);
    tu::drainLog();
    return 0;
}
