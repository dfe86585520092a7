// The rounds kept on the device: the last round's and the best round's replays in the preference store.
//
// Each record is kept as base64 text under its own key; the index key names which record is which (its score
// and checksum). A round's records and the index are written together and made durable by one flush, so a
// crash leaves either the old set or the new one, never an index naming a record that is not there.
#pragma once

#include <optional>
#include <string>

#include "platform/pref_store.h"
#include "platform/replay.h"

namespace tu {

inline constexpr const char* kLastRoundKey = "replay.last";
inline constexpr const char* kBestRoundKey = "replay.best";
inline constexpr const char* kRoundIndexKey = "replay.index";

/// Keeps r as the last round, and as the best when it ended (not interrupted) with a score above the best kept
/// so far; then flushes.
bool keepRound(PrefStore& store, const Replay& r);
/// The kept record under key (kLastRoundKey or kBestRoundKey); nullopt with why when none or unreadable.
std::optional<Replay> keptRound(const PrefStore& store, const char* key, std::string& why);

std::string toBase64(const std::vector<uint8_t>& bytes);
std::optional<std::vector<uint8_t>> fromBase64(const std::string& text);

}  // namespace tu
