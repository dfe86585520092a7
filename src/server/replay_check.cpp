// The record's own check: read with the game's reader, its seed and board generator compared with the round's.
#include "server/replay_check.h"

#include "platform/random.h"
#include "platform/replay.h"

namespace server {

std::optional<std::string> precheckReplay(const std::string& bytes, std::uint64_t roundSeed) {
    std::string why;
    auto replay = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
    if (!replay) return "the replay is unreadable: " + why;
    if (replay->header.seed != roundSeed) {
        return "the replay used seed " + std::to_string(replay->header.seed) + ", not the round's seed " +
               std::to_string(roundSeed);
    }
    tu::Pcg32 fresh;
    fresh.seed(roundSeed);
    if (!(replay->header.board == fresh)) return "the replay's board generator does not start from the round's seed";
    return std::nullopt;
}

}  // namespace server
