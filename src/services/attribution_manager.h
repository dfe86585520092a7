// The attribution controller: connects the install-attribution service at start and on every resume, and
// sends the game's named events (a value only when it reads as a 32-bit integer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime.h"

class AttributionManager : public tu::Component {
public:
    TU_COMPONENT(AttributionManager)
    static inline AttributionManager* instance = nullptr;
    static inline const std::string PLAYER_LEAVES_MATCH = "PLAYER_LEAVES_MATCH";
    static inline const std::string MATCH_DURATION = "MATCH_DURATION";
    static inline const std::string REWARDED_VIDEO_PLAYED = "REWARDED_VIDEO_PLAYED";

    /// The service's API key: the setting ATTRIBUTION_API_KEY (environment TIERUP_ATTRIBUTION_API_KEY), read
    /// at each use. A secret: never logged, shown, inspected or dumped.
    static std::string apiKey();

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

    void AttributionConnect();
    void customEvent(const std::string& name);
    void customEvent(const std::string& name, const std::string& value);

    /// value as a signed 32-bit decimal integer: blanks around it and one leading sign allowed, nothing else.
    static std::optional<int32_t> parseEventValue(const std::string& value);

    void inspect(tu::Inspector& in) override;
};
