// The reminder: each time its scene starts, cancels the reminder of the previous start and schedules one
// 48 hours ahead, keeping its id under "Notification".
#pragma once

#include <cstdint>

#include "platform/runtime.h"

class MobileNotificationScript : public tu::Component {
public:
    TU_COMPONENT(MobileNotificationScript)
    static constexpr const char* kNotificationKey = "Notification";
    static constexpr const char* kChannelId = "My_Channel_id2";
    static constexpr int64_t kReminderDelay = 48 * 3600;  // seconds after the start

    void Start() override;
};
