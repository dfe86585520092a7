// The desktop game's notification service: the schedule is kept in the preference store, and a reminder
// whose time has come by the next start is shown by the desktop game then (dueReminder()).
//
// Model. One JSON string under kScheduleKey: {"nextId": N, "scheduled": [{id, channel, title, text,
// largeIcon, fireTime}], "channels": [ids]}. Every change is written and flushed at once. Construct the
// service after the preference store is installed and before the first frame: it notes which reminder was due
// at that moment, before the scene's start cancels it. An unreadable schedule is kept aside under
// kScheduleKey + ".unreadable".
#pragma once

#include <optional>
#include <vector>

#include "platform/pref_store.h"
#include "platform/scripted_services.h"
#include "platform/services.h"

namespace tu {

class LocalNotifications final : public NotificationService {
public:
    static constexpr const char* kScheduleKey = "LocalNotifications";

    /// store: nullptr means the process's store (tu::prefs()) at each use.
    explicit LocalNotifications(PrefStore* store = nullptr);

    void cancelScheduled(int id) override;
    void registerChannel(const NotificationChannel& channel) override;
    int sendNotification(const Notification& n, const std::string& channelId) override;

    /// The latest reminder that was due (fire time at or before now) when the service was made; the desktop
    /// game shows it once at start.
    const std::optional<ScheduledNotification>& dueReminder() const { return due_; }
    void dismissDueReminder() { due_.reset(); }
    /// The schedule as stored now.
    std::vector<ScheduledNotification> scheduled() const;

private:
    struct Schedule {
        int nextId = 1;
        std::vector<ScheduledNotification> scheduled;
        std::vector<std::string> channels;
    };
    PrefStore& store() const;
    Schedule read() const;
    void write(const Schedule& s);
    PrefStore* store_;
    std::optional<ScheduledNotification> due_;
};

}  // namespace tu
