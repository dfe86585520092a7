// The reminder: cancel the previous start's reminder, register the channel, schedule one 48 hours ahead.
#include "services/mobile_notification_script.h"

#include "platform/clock.h"
#include "platform/prefs.h"
#include "platform/services.h"
#include "shell/round_start.h"

void MobileNotificationScript::Start() {
    if (FreshRound::began()) return;  // scheduled once, at the session's start
    tu::NotificationService& service = tu::notificationService();
    int32_t previous = tu::prefs().getInt(kNotificationKey, 0);
    if (previous != 0) service.cancelScheduled(previous);

    tu::NotificationChannel channel;
    channel.id = kChannelId;
    channel.name = "Default Channel";
    channel.description = "Generic notifications";
    channel.importance = 4;  // High
    service.registerChannel(channel);

    tu::Notification reminder;
    reminder.title = " Challenge ";
    reminder.text = "Beat Your High Score";
    reminder.largeIcon = "icon_0";
    reminder.fireTime = tu::Clock::now() + kReminderDelay;
    tu::prefs().setInt(kNotificationKey, service.sendNotification(reminder, kChannelId));
}
