// What the server checks in a replay's record itself before it plays it: that it is a record at all, that it
// names the round it was submitted for, and that its board generator starts where its seed puts it. The verifier
// reports the seed the round was dealt from, but a record also carries the generator's state, and a record whose state
// no seed gives would deal another opening whatever seed it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace server {

/// nullopt when the record may be played; otherwise why it is refused. A record that names another round than
/// `round` (when given) is refused before it is played.
std::optional<std::string> precheckReplay(const std::string& bytes, const std::string& round = {});

}  // namespace server
