// What the server checks in a replay's record itself before it plays it: that it is a record at all. Which
// seed the round was dealt from, and that the record's generator starts from the seed it names, the verifier
// finds out by playing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace server {

/// nullopt when the record may be played; otherwise why it is refused.
std::optional<std::string> precheckReplay(const std::string& bytes, std::uint64_t roundSeed);

}  // namespace server
