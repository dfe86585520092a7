// A round's record as the front ends handle it: read from and written to a file, and turned into the session
// that plays it from where its round started (to verify it, watch it or resume it).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/pref_store.h"
#include "platform/replay.h"
#include "platform/session.h"

namespace tu::midend {

bool writeReplayFile(const std::string& path, const tu::Replay& r, std::string& why);
/// nullopt with why: a file that cannot be read, one larger than any round's record, or not a record.
std::optional<tu::Replay> readReplayFile(const std::string& path, std::string& why);

/// The session that plays `r` from its start, its services answering from `player` (which must outlive it): on
/// `store` (null: the store installed now, as a resumed round plays on the player's own), emptied but for the
/// rounds kept on the device and then holding the saved keys the record carries; at the record's clock, seed and
/// carried world, in the round it names, with the board's and the wheel's generators as the round found them.
/// `call` runs its Call and Toggle events (a player's taps, playerCall, unless the caller says otherwise).
std::unique_ptr<tu::Session> sessionFromRecord(const tu::Replay& r, tu::ReplayPlayer& player,
                                               std::unique_ptr<tu::PrefStore> store,
                                               std::function<bool(const tu::TickEvent&, std::string&)> call);

}  // namespace tu::midend
