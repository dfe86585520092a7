// The vouched progress: read from and written as the saved record's own field names.
#include "server/progress.h"

#include "shell/data_save_module.h"

namespace server {
namespace {

// The fields in the saved record's order; the first five are what a round draws on from the start.
struct Field {
    // Serves both as the JSON key and as the answer of firstDifference(), so changing one changes
    // the stored format.
    const char* name;
    std::int32_t Progress::*value;
};
// One table drives reading, writing and comparing. A new integer field needs a row here and a line
// in newPlayer(); placed among the first five, it also changes what a playOnly comparison covers.
constexpr Field kFields[] = {{"totalCoins", &Progress::totalCoins}, {"bombCount", &Progress::bombCount},
                             {"TimeCount", &Progress::TimeCount},   {"ScessorsCount", &Progress::ScessorsCount},
                             {"StarCount", &Progress::StarCount},   {"levelMax", &Progress::levelMax},
                             {"bestScore", &Progress::bestScore},   {"winCount", &Progress::winCount}};
constexpr std::size_t kPlayFields = 5;

}  // namespace

Progress Progress::newPlayer() {
    // A default-constructed save record supplies the values, so they are not written down a second
    // time here.
    DataSaveModule d;
    Progress p;
    p.totalCoins = d.totalCoins;
    p.bombCount = d.bombCount;
    p.TimeCount = d.TimeCount;
    p.ScessorsCount = d.ScessorsCount;
    p.StarCount = d.StarCount;
    p.levelMax = d.levelMax;
    p.bestScore = d.bestScore;
    p.winCount = d.winCount;
    p.noAds = d.noAds;
    return p;
}

std::optional<Progress> Progress::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    Progress p;
    for (const Field& f : kFields) {
        auto it = j.find(f.name);
        // A number with a fraction part, even 3.0, is not an integer to the parser and is refused.
        if (it == j.end() || !it->is_number_integer()) return std::nullopt;
        // Read at 64 bits first, so that 3000000000 is refused by the range check instead of being
        // cut down to 32 bits.
        auto v = it->get<std::int64_t>();
        if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        p.*f.value = static_cast<std::int32_t>(v);
    }
    auto ads = j.find("noAds");
    if (ads == j.end() || !ads->is_boolean()) return std::nullopt;
    p.noAds = ads->get<bool>();
    return p;
}

std::optional<Progress> Progress::fromText(const std::string& text) {
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object, so fromJson() answers nullopt.
    return fromJson(nlohmann::json::parse(text, nullptr, false));
}

nlohmann::json Progress::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    for (const Field& f : kFields) j[f.name] = this->*f.value;
    j["noAds"] = noAds;
    return j;
}

std::string Progress::firstDifference(const Progress& other, bool playOnly) const {
    // The play fields are a prefix of the table, so shortening the loop is enough to leave out the
    // level and the bests.
    std::size_t n = playOnly ? kPlayFields : std::size(kFields);
    for (std::size_t i = 0; i < n; ++i) {
        if (this->*kFields[i].value != other.*kFields[i].value) return kFields[i].name;
    }
    // noAds is a bool and cannot sit in the table of integers; it is compared last.
    if (!playOnly && noAds != other.noAds) return "noAds";
    return {};
}

}  // namespace server
