// Replays checked headless: the session's call and load hooks, the canonical state hash, reading and writing
// record files, and the verdict `tierup-sim --verify FILE` prints.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/replay.h"

namespace tu {
class Component;
}

namespace sim {

/// FNV-1a 64 of the state dump without what depends on when it was read (the drained lists, the outside
/// services' own records, the replay store's keys).
uint64_t stateHash();
std::string hashText(uint64_t h);

/// A player's Call or Toggle event: a tap on a control shown and interactable now, named as controlName() names
/// it or by the operation a shown button is bound to. Anything else is refused ("an input no player can make").
bool playerCall(const tu::TickEvent& e, std::string& why);
/// A script's: a player's tap where it is one, else the operation by `Class.Operation` itself (operated: a
/// round it falls in is not a player's record), or a hidden toggle set.
bool scriptCall(const tu::TickEvent& e, std::string& why, bool& operated);
/// The same for a session that records nothing.
bool sessionCall(const tu::TickEvent& e, std::string& why);
/// The name a Call event clicks `control` by: `Class.field` of the component holding it, or `@Class.Operation`
/// of its bound operation; empty when it has neither.
std::string controlName(tu::Component* control);
/// A session's Load event: the main (0) or tutorial scene.
bool sessionLoad(int index, std::string& why);

bool writeReplayFile(const std::string& path, const tu::Replay& r, std::string& why);
/// nullopt with why; `unreadable` tells a file that could not be read from one that is not a record.
std::optional<tu::Replay> readReplayFile(const std::string& path, std::string& why);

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

/// Plays `r` in a fresh session as fast as it goes; at most maxFrames frames. The hash is left 0 in a verdict
/// already invalid for another reason.
Verdict verifyReplay(const tu::Replay& r, uint64_t maxFrames = tu::kMaxReplayFrames);
std::string verdictJson(const Verdict& v);
/// `--verify FILE`: prints one JSON line; 0 valid, 1 invalid, 2 unreadable.
int verifyMain(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace sim
