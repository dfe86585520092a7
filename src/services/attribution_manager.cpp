// The attribution controller: connects at start and on resume, sends named events, checks integer values.
#include "services/attribution_manager.h"

#include <cctype>
#include <cstdint>

#include "platform/log.h"
#include "platform/services.h"
#include "platform/system.h"
#include "shell/round_start.h"

namespace {
// The deployment's key; a setting so that it can be changed (and kept out of the source) per deployment.
constexpr const char* kApiKeySetting = "ATTRIBUTION_API_KEY";
constexpr const char* kDefaultApiKey = "QX7HWDZ3KTNP9GAL2FBY6MSE4VRC8JUQ";

bool wellFormedKey(const std::string& k) {
    if (k.size() != 32) return false;
    for (unsigned char c : k)
        if (!(std::isupper(c) || std::isdigit(c))) return false;
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string AttributionManager::apiKey() {
    std::string key = tu::System::setting(kApiKeySetting, kDefaultApiKey);
    static bool warned = false;
    if (!wellFormedKey(key) && !warned) {
        // Said once, and without the key itself: it is a secret even when it is wrong.
        warned = true;
        tu::logWarning("[AttributionManager] the setting ATTRIBUTION_API_KEY is not 32 upper-case letters and digits");
    }
    return key;
}

void AttributionManager::Awake() { instance = this; }

void AttributionManager::Start() {
    if (!FreshRound::began()) AttributionConnect();  // connected at the session's start and on each return
}

void AttributionManager::OnApplicationPause(bool paused) {
    if (!paused) AttributionConnect();
}

void AttributionManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void AttributionManager::AttributionConnect() { tu::attributionService().client(apiKey()).connect(); }

void AttributionManager::customEvent(const std::string& name) {
    tu::attributionService().client(apiKey()).sendEvent(name);
}

void AttributionManager::customEvent(const std::string& name, const std::string& value) {
    if (!parseEventValue(value)) {
        tu::logError("[AttributionManager] customEvent " + name + ": a custom event's value can only be an integer");
        return;
    }
    tu::attributionService().client(apiKey()).sendEvent(name, value);
}

std::optional<int32_t> AttributionManager::parseEventValue(const std::string& value) {
    size_t i = 0, n = value.size();
    while (i < n && blank(value[i])) ++i;
    while (n > i && blank(value[n - 1])) --n;
    bool negative = false;
    if (i < n && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    if (i == n) return std::nullopt;
    int64_t magnitude = 0;
    for (; i < n; ++i) {
        char c = value[i];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > int64_t(INT32_MAX) + 1) return std::nullopt;  // out of range; also stops any overflow
    }
    int64_t v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return int32_t(v);
}

void AttributionManager::inspect(tu::Inspector& in) {
    in.op("AttributionConnect", [this] { AttributionConnect(); });
}
