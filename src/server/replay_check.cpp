// The record's own check: read with the game's reader, its seed and board generator compared with the round's.
#include "server/replay_check.h"

#include "platform/random.h"
#include "platform/replay_format.h"

namespace server {

std::optional<std::string> precheckReplay(const std::string& bytes, const std::string& round) {
    std::string why;
    auto replay = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
    if (!replay) return "the replay is unreadable: " + why;
    // A copy of another round's record costs nothing to refuse: it is not played.
    if (!round.empty() && replay->header.round != round) return "this record was played for another round";
    // Which seed the round was dealt from is the verifier's to say (a round may reseed at its start); what it
    // cannot see is a header whose generator was set to a state its seed never gives.
    tu::Pcg32 fresh;
    fresh.seed(replay->header.seed);
    if (!(replay->header.board == fresh)) return "the replay's board generator does not start from its seed";
    return std::nullopt;
}

}  // namespace server
