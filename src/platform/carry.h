// A world's carried values: what a world built afresh for a round takes over from the one before it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tu {

/// What a world built afresh at a round's start takes over from the one before it: the game's own values that
/// outlive a round (settings, counters, what the services last said), by name. Kept in a round's record.
struct Carry {
    std::vector<std::pair<std::string, int64_t>> values;
    int64_t get(const std::string& key, int64_t otherwise = 0) const {
        for (const auto& [k, v] : values)
            if (k == key) return v;
        return otherwise;
    }
    void set(const std::string& key, int64_t v) {
        for (auto& [k, old] : values)
            if (k == key) {
                old = v;
                return;
            }
        values.emplace_back(key, v);
    }
};

}  // namespace tu
