// A player's progress as the server vouches for it: the saved record's fields that decide how a round plays
// (coins, the four power-up stocks, the highest level reached, whether ads are off) and the record's bests.
// The volumes are the player's own business and are never compared.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace server {

struct Progress {
    std::int32_t totalCoins = 0, bombCount = 0, TimeCount = 0, ScessorsCount = 0, StarCount = 0;
    std::int32_t levelMax = 0, bestScore = 0, winCount = 0;
    bool noAds = false;

    /// The new-player record: the game's own defaults.
    static Progress newPlayer();
    /// Reads the saved record's fields by their names; nullopt when one is missing or not a number (or noAds not a
    /// boolean).
    static std::optional<Progress> fromJson(const nlohmann::json& j);
    static std::optional<Progress> fromText(const std::string& text);
    nlohmann::json toJson() const;

    /// The first field (in the saved record's order) whose value differs, or "" when none does. `playOnly`
    /// compares only the coins and the four stocks (what a daily round's start fixes).
    std::string firstDifference(const Progress& other, bool playOnly = false) const;
};

}  // namespace server
