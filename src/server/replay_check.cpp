// The record's own check: read with the game's reader before it is played.
#include "server/replay_check.h"

#include "platform/replay.h"

namespace server {

std::optional<std::string> precheckReplay(const std::string& bytes, std::uint64_t) {
    // The seed is not judged here: a round of a shared board is dealt from its issued seed when it starts, in
    // the middle of a record that began with the session's own. The verifier reports the seed the round was
    // dealt from and refuses a record whose generator does not start from the seed it names.
    std::string why;
    auto replay = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
    if (!replay) return "the replay is unreadable: " + why;
    return std::nullopt;
}

}  // namespace server
