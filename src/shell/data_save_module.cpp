// Writer and tolerant reader of the saved record.
#include "shell/data_save_module.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace {

// Shortest decimal that reads back as the same float, so 1.0f is written 1.0 and 0.7f as 0.7.
double shortestFloat(float f) {
    // JSON has no form for infinity or NaN, so such a volume is stored as 1.0, the same value a
    // new record starts with.
    if (!std::isfinite(f)) return 1.0;
    char buf[64];
    // Nine significant digits are enough to bring back any float, so the loop ends with a text
    // that round-trips. 0.7f already stops at six digits with "0.7", where widening it directly to
    // double would be written as 0.699999988079071.
    for (int prec = 6; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, double(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return std::strtod(buf, nullptr);
}

// A missing key returns false silently, while a value that is not a number also adds the key to
// `problems`. In both cases `out` keeps what the caller put there, which is how defaults survive.
bool readInt(const nlohmann::json& j, const char* key, int32_t& out, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (it->is_number_integer() || it->is_number_unsigned() || it->is_number_float()) {
        double v = it->get<double>();
        if (!std::isfinite(v)) v = 0;
        v = std::trunc(v);
        // Clamped before the cast, because converting a double outside the int32_t range is
        // undefined: 3000000000 becomes 2147483647. A fraction was already cut toward zero, so 2.9
        // gives 2 and -2.9 gives -2.
        v = std::fmax(double(std::numeric_limits<int32_t>::min()), std::fmin(v, double(std::numeric_limits<int32_t>::max())));
        out = int32_t(v);
        return true;
    }
    problems += std::string(" ") + key;
    return false;
}

void readFloat(const nlohmann::json& j, const char* key, float& out, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_number()) {
        double v = it->get<double>();
        // The bound lies well inside float's range, so the narrowing below cannot overflow. A
        // larger number is reported like a mistyped one and leaves `out` alone.
        if (std::isfinite(v) && std::fabs(v) <= 1e30) {
            out = float(v);
            return;
        }
    }
    problems += std::string(" ") + key;
}

}  // namespace

std::string DataSaveModule::toJson() const {
    // ordered_json keeps insertion order, where plain json would sort the keys. Each key must
    // match the one fromJson reads, or that field falls back to its default on the next load.
    nlohmann::ordered_json j;
    j["score"] = score;
    j["bestScore"] = bestScore;
    j["winCount"] = winCount;
    j["levelMax"] = levelMax;
    j["totalCoins"] = totalCoins;
    j["bombCount"] = bombCount;
    j["TimeCount"] = TimeCount;
    j["ScessorsCount"] = ScessorsCount;
    j["StarCount"] = StarCount;
    j["noAds"] = noAds;
    j["soundVolume"] = shortestFloat(soundVolume);
    j["musicVolume"] = shortestFloat(musicVolume);
    return j.dump();
}

std::optional<DataSaveModule> DataSaveModule::fromJson(const std::string& text, std::string* error) {
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test turns into nullopt and a reason.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "not JSON" : "not a JSON object";
        return std::nullopt;
    }
    // Starts from the member defaults, so a record without "bombCount" still yields 2.
    DataSaveModule d;
    std::string problems;
    readInt(j, "score", d.score, problems);
    readInt(j, "bestScore", d.bestScore, problems);
    readInt(j, "winCount", d.winCount, problems);
    readInt(j, "levelMax", d.levelMax, problems);
    readInt(j, "totalCoins", d.totalCoins, problems);
    readInt(j, "bombCount", d.bombCount, problems);
    readInt(j, "TimeCount", d.TimeCount, problems);
    readInt(j, "ScessorsCount", d.ScessorsCount, problems);
    readInt(j, "StarCount", d.StarCount, problems);
    // A number is accepted as well as a boolean: 0 means false and any other value true.
    if (auto it = j.find("noAds"); it != j.end()) {
        if (it->is_boolean())
            d.noAds = it->get<bool>();
        else if (it->is_number())
            d.noAds = it->get<double>() != 0;
        else
            problems += " noAds";
    }
    readFloat(j, "soundVolume", d.soundVolume, problems);
    readFloat(j, "musicVolume", d.musicVolume, problems);
    // One warning names every rejected key; the fields that could be read are still returned.
    if (!problems.empty()) tu::logWarning("Saved record: ignored values of the wrong type:" + problems);
    return d;
}

int32_t addSaturated(int32_t a, int32_t b) {
    // Two 32-bit values always fit in a 64-bit sum, so the limits can be tested after adding:
    // 2147483647 + 1 gives 2147483648 here and is returned as 2147483647.
    int64_t s = int64_t(a) + int64_t(b);
    if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(s);
}
