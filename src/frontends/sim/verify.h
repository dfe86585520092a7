// Replays checked headless: the verdict on a record played in a fresh session as fast as it goes, and what
// `tierup-sim --verify FILE` prints.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "frontends/midend/records.h"
#include "frontends/midend/session_hooks.h"
#include "platform/replay.h"

namespace sim {

struct Verdict {
    bool valid = false;
    int32_t score = 0, tier = 0, startLevel = 0;
    uint64_t frames = 0;
    double seconds = 0;
    uint64_t hash = 0, seed = 0;  // seed: the one the last round was dealt from
    std::string version, reason;
    std::string round;  // the round the record names (empty: offline)
    /// The saved record ("Data") as the round found it (its header) and as it left it (after the replay), each
    /// as the record's JSON object; the end is null when the replay did not get there.
    nlohmann::json savedStart, savedEnd;
};

/// Plays `r` in a fresh session (tu::midend::sessionFromRecord) as fast as it goes; at most maxFrames frames. The hash
/// is left 0 in a verdict already invalid for another reason.
Verdict verifyReplay(const tu::Replay& r, uint64_t maxFrames = tu::kMaxReplayFrames);
std::string verdictJson(const Verdict& v);
/// `--verify FILE`: prints one JSON line; 0 valid, 1 invalid, 2 unreadable.
int verifyMain(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace sim
