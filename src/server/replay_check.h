// What the server checks in a replay's record itself before it plays it: that it is a record at all, and
// that its round starts from the issued seed. The verifier reports the record's seed, but a record also
// carries the generators' states, and a round started from another state would play another opening whatever
// seed it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace server {

/// nullopt when the record may be played; otherwise why it is refused.
std::optional<std::string> precheckReplay(const std::string& bytes, std::uint64_t roundSeed);

}  // namespace server
