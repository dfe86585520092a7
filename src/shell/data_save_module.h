// The saved record: twelve fields, stored as one line of JSON under the preference key "Data".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct DataSaveModule {
    int32_t score = 0;
    int32_t bestScore = 0;
    int32_t winCount = 0;
    int32_t levelMax = 0;
    int32_t totalCoins = 0;
    int32_t bombCount = 2;
    int32_t TimeCount = 2;
    int32_t ScessorsCount = 2;
    int32_t StarCount = 1;
    bool noAds = false;
    float soundVolume = 1.0f;
    float musicVolume = 1.0f;

    /// The twelve fields by their stored names, in the stored order: the one list that the writer, the reader and
    /// the runner's `set saved.FIELD` walk. `f(name, field)` is called with an int32_t&, a bool& or a float&.
    template <class Self, class F>
    static void eachField(Self& d, F&& f) {
        f("score", d.score);
        f("bestScore", d.bestScore);
        f("winCount", d.winCount);
        f("levelMax", d.levelMax);
        f("totalCoins", d.totalCoins);
        f("bombCount", d.bombCount);
        f("TimeCount", d.TimeCount);
        f("ScessorsCount", d.ScessorsCount);
        f("StarCount", d.StarCount);
        f("noAds", d.noAds);
        f("soundVolume", d.soundVolume);
        f("musicVolume", d.musicVolume);
    }

    /// The stored text: keys in field order, no white space, `1.0` for whole volumes.
    std::string toJson() const;
    /// Reads any key order, ignores unknown keys, keeps the new-record default for missing or mistyped keys and
    /// clamps numbers to the 32-bit range. nullopt (with a reason) when the text is not a JSON object at all.
    static std::optional<DataSaveModule> fromJson(const std::string& text, std::string* error = nullptr);
};

/// Saturating 32-bit addition for coins and score: never wraps, never undefined.
int32_t addSaturated(int32_t a, int32_t b);
