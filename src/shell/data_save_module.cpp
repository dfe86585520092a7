// Writer and tolerant reader of the saved record.
#include "shell/data_save_module.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "platform/log.h"

namespace {

// Shortest decimal that reads back as the same float, so 1.0f is written 1.0 and 0.7f as 0.7.
double shortestFloat(float f) {
    // JSON has no number for infinity or NaN, so such a value is written as 1.0.
    if (!std::isfinite(f)) return 1.0;
    char buf[64];
    // Nine significant digits are enough to tell any two floats apart, so the loop ends with an
    // exact match. 0.7f already matches at six digits, and the double returned is 0.7 rather than
    // 0.699999988.
    for (int prec = 6; prec <= 9; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, double(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return std::strtod(buf, nullptr);
}

void read(const nlohmann::json& j, const char* key, int32_t& out, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_number_integer() || it->is_number_unsigned() || it->is_number_float()) {
        double v = it->get<double>();
        if (!std::isfinite(v)) v = 0;
        v = std::trunc(v);
        // Clamp before the cast, since converting an out-of-range double to int32_t is undefined.
        // 3e9 becomes 2147483647, while -2.9 was already cut to -2 above.
        v = std::fmax(double(std::numeric_limits<int32_t>::min()),
                      std::fmin(v, double(std::numeric_limits<int32_t>::max())));
        out = int32_t(v);
        return;
    }
    problems += std::string(" ") + key;
}

void read(const nlohmann::json& j, const char* key, bool& out, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_boolean())
        out = it->get<bool>();
    else if (it->is_number())
        out = it->get<double>() != 0;
    else
        problems += std::string(" ") + key;
}

void read(const nlohmann::json& j, const char* key, float& out, std::string& problems) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (it->is_number()) {
        double v = it->get<double>();
        // The bound lies well under the largest float (about 3.4e38), so the narrowing stays
        // finite. A larger value is reported and leaves the field alone, not clamped as the
        // integers are.
        if (std::isfinite(v) && std::fabs(v) <= 1e30) {
            out = float(v);
            return;
        }
    }
    problems += std::string(" ") + key;
}

}  // namespace

std::string DataSaveModule::toJson() const {
    // The ordered variant keeps insertion order; plain json would sort the keys.
    nlohmann::ordered_json j;
    eachField(*this, [&j](const char* key, const auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, float>)
            j[key] = shortestFloat(v);
        else
            j[key] = v;
    });
    return j.dump();
}

std::optional<DataSaveModule> DataSaveModule::fromJson(const std::string& text, std::string* error) {
    // With exceptions turned off, malformed text comes back as a discarded value, tested next.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = j.is_discarded() ? "not JSON" : "not a JSON object";
        return std::nullopt;
    }
    DataSaveModule d;
    std::string problems;
    // The field's type picks the read overload; a field that read skips keeps its initializer from
    // d.
    eachField(d, [&](const char* key, auto& v) { read(j, key, v, problems); });
    if (!problems.empty()) tu::logWarning("Saved record: ignored values of the wrong type:" + problems);
    return d;
}

int32_t addSaturated(int32_t a, int32_t b) {
    // The sum of two 32-bit values always fits in 64 bits, so the limits can be tested afterwards:
    // 2147483647 + 1 gives 2147483647.
    int64_t s = int64_t(a) + int64_t(b);
    if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(s);
}
