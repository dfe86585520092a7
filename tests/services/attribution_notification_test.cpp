// Attribution: connecting at start and resume, the integer check of event values, the API key kept out of
// the log and the dump. The reminder: cancel-then-schedule at every start, 48 hours after the latest one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontends/midend/state.h"
#include "services/attribution_manager.h"
#include "services/local_notifications.h"
#include "services/mobile_notification_script.h"
#include "services_fixture.h"

namespace {

using services_test::kStartClock;
using services_test::ServicesScene;

// These tests reload the scene against scripted attribution and notification services and read
// back what was sent, connected, cancelled or scheduled. Attribution is followed from the
// controller's calls to the recorded events and the log, and also through pause and resume. The
// reminder is followed through the store, whose "Notification" number carries the id of the last
// reminder from one start to the next. The clock is set by hand, so due times can be compared
// exactly. Reading the sent events empties them, which is why a test reads once before the step it
// measures.
class AttributionScene : public ServicesScene {
protected:
    static AttributionManager& attribution() { return *AttributionManager::instance; }
};

// Accepts an optional single sign and digits, with blanks allowed around the number but not inside
// it. The range ends are tested on both sides: 2147483647 and -2147483648 pass, while one step
// further out is refused rather than wrapped.
TEST_F(AttributionScene, AValueIsSentOnlyWhenItReadsAsA32BitInteger) {
    ASSERT_NE(AttributionManager::instance, nullptr);
    struct Case {
        std::string value;
        bool sent;
    };
    const Case cases[] = {
        {"42", true},          {"0", true},           {"-17", true},          {"+8", true},
        {" 42 ", true},        {"\t5\n", true},       {"007", true},          {"2147483647", true},
        {"-2147483648", true}, {"2147483648", false}, {"-2147483649", false}, {"99999999999999999999", false},
        {"4.2", false},        {"", false},           {"   ", false},         {"4a", false},
        {"a4", false},         {"- 4", false},        {"+", false},           {"-", false},
        {"4 2", false},        {"0x10", false},       {"1e3", false},         {"++1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value \"" + c.value + "\"");
        tu::scripted().sentEvents();
        tu::drainLog();
        attribution().customEvent(AttributionManager::MATCH_DURATION, c.value);
        auto sent = tu::scripted().sentEvents();
        auto log = tu::drainLog();
        // The two outcomes exclude each other: an accepted value is sent without a log line, and a
        // refused one writes a single line and sends nothing.
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].name, "MATCH_DURATION");
            // The check only decides whether to send; it does not rewrite the value. " 42 " goes
            // out with its blanks and "007" with its zeros.
            EXPECT_EQ(sent[0].value, c.value) << "sent as given";
            EXPECT_TRUE(log.empty());
        } else {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(log.size(), 1u);
            EXPECT_NE(log[0].find("can only be an integer"), std::string::npos) << log[0];
        }
    }
}

// The form without a value skips the integer check, and the event carries no value at all, which
// is different from an empty one: an empty string is refused by the other form.
TEST_F(AttributionScene, AnEventWithoutValueIsSentUnchecked) {
    tu::scripted().sentEvents();
    attribution().customEvent("NEW_MATCH");
    attribution().customEvent(AttributionManager::PLAYER_LEAVES_MATCH);
    auto sent = tu::scripted().sentEvents();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "NEW_MATCH");
    EXPECT_EQ(sent[0].value, std::nullopt);
    EXPECT_EQ(sent[1].name, "PLAYER_LEAVES_MATCH");
}

// The count runs 1 at the start, still 1 after the pause, 2 after the first resume and 3 after the
// second. The connection made in SetUp is not included, because the restart begins a new count.
TEST_F(AttributionScene, ItConnectsAtStartAndOnEveryResume) {
    restart();
    EXPECT_EQ(tu::scripted().attribution.connects, 1);
    tu::rt().applicationPause(true);
    EXPECT_EQ(tu::scripted().attribution.connects, 1) << "a pause does not connect";
    tu::rt().applicationPause(false);
    tu::rt().applicationPause(true);
    tu::rt().applicationPause(false);
    EXPECT_EQ(tu::scripted().attribution.connects, 3);
    EXPECT_TRUE(tu::scripted().attribution.lastKeyWas(AttributionManager::apiKey()));
}

// The key comes from the setting and is handed to the service, but appears in no log line and no dump.
TEST_F(AttributionScene, TheApiKeyNeverAppearsInTheLogOrTheDump) {
    // Repeats the built-in default, so a change of that default has to be made here too.
    const std::string defaultKey = "QX7HWDZ3KTNP9GAL2FBY6MSE4VRC8JUQ";
    for (std::string key :
         {std::string(), std::string("M3RCQ8ZT2WX5KJ7HN4PD9FGA6SLE1BVY"), std::string("bad-key-7Q2")}) {
        SCOPED_TRACE(key.empty() ? "default" : key);
        // The variable belongs to the whole process and outlives a case, so each round sets or
        // clears it explicitly, and it is cleared again after the loop for the tests that follow.
        if (key.empty())
            ::unsetenv("TIERUP_ATTRIBUTION_API_KEY");
        else
            ::setenv("TIERUP_ATTRIBUTION_API_KEY", key.c_str(), 1);
        const std::string expected = key.empty() ? defaultKey : key;
        EXPECT_EQ(AttributionManager::apiKey(), expected);
        tu::drainLog();
        // The restart comes after the setting has changed, so the new key is the one used for
        // connecting. The resume then connects a second time, which gives a log line with the key
        // in it another chance to appear.
        restart();
        tu::rt().applicationPause(false);
        attribution().customEvent("NEW_MATCH");
        attribution().customEvent(AttributionManager::MATCH_DURATION, "31");
        // The refusal line is the likeliest place for a leak, because it reports on a bad value.
        // It must not repeat the value it refused.
        attribution().customEvent(AttributionManager::MATCH_DURATION, expected);  // refused: not a number
        EXPECT_TRUE(tu::scripted().attribution.lastKeyWas(expected));
        // The state dump and the log lines are joined into one text, so a single search covers
        // both.
        std::string everything = tu::midend::buildState(false).dump();
        for (const std::string& line : tu::drainLog()) everything += "\n" + line;
        EXPECT_EQ(everything.find(expected), std::string::npos);
        // The default must stay hidden even while another key is in use.
        EXPECT_EQ(everything.find(defaultKey), std::string::npos);
    }
    ::unsetenv("TIERUP_ATTRIBUTION_API_KEY");
}

// --- the reminder ---

class NotificationReminderScene : public ServicesScene {
protected:
    static tu::ScriptedNotifications& notes() { return tu::scripted().notifications; }
};

TEST_F(NotificationReminderScene, TheFirstStartRegistersTheChannelAndSchedulesOneReminder) {
    // Cancelling is tied to a stored earlier id. On a first start there is none, so no cancel call
    // may be made.
    EXPECT_TRUE(notes().cancelled.empty()) << "nothing to cancel on a first start";
    ASSERT_EQ(notes().channels.size(), 1u);
    const tu::NotificationChannel& ch = notes().channels[0];
    EXPECT_EQ(ch.id, "My_Channel_id2");
    EXPECT_EQ(ch.name, "Default Channel");
    EXPECT_EQ(ch.description, "Generic notifications");
    EXPECT_EQ(ch.importance, 4);
    EXPECT_FALSE(ch.canBypassDnd || ch.canShowBadge || ch.enableLights || ch.enableVibration);
    EXPECT_TRUE(ch.vibrationPattern.empty());
    EXPECT_EQ(ch.lockScreenVisibility, 0);
    ASSERT_EQ(notes().scheduled.size(), 1u);
    const tu::ScheduledNotification& n = notes().scheduled[0];
    EXPECT_EQ(n.id, 1);
    EXPECT_EQ(n.channel, "My_Channel_id2");
    EXPECT_EQ(n.title, " Challenge ");
    EXPECT_EQ(n.text, "Beat Your High Score");
    EXPECT_EQ(n.largeIcon, "icon_0");
    // This is 48 hours after the test's start clock, which therefore stands at
    // 2026-01-01T12:00:00.
    EXPECT_EQ(n.fireTimeText(), "2026-01-03T12:00:00");
    // The stored number is the id just scheduled. The next start needs it to cancel this reminder,
    // so the two must agree.
    EXPECT_EQ(tu::prefs().getInt("Notification"), 1);
}

// The second start cancels reminder 1 and schedules reminder 2, due 48 hours after the later start
// and so 49 hours after the first. Without the cancel, the player would get two reminders an hour
// apart.
TEST_F(NotificationReminderScene, TwoStartsAnHourApartLeaveOneReminderDueAfterTheLaterOne) {
    const int64_t later = kStartClock + 3600;
    tu::Clock::set(later);
    tu::rt().loadSceneNow(scenes::kMainSceneIndex);  // the scene starts again, as after the tutorial
    frame();
    EXPECT_EQ(notes().cancelled, std::vector<int>{1});
    ASSERT_EQ(notes().scheduled.size(), 1u);
    EXPECT_EQ(notes().scheduled[0].id, 2);
    EXPECT_EQ(notes().scheduled[0].fireTime, later + 48 * 3600);
    EXPECT_EQ(tu::prefs().getInt("Notification"), 2);
}

// Across program runs the schedule lives with the desktop's notification service, in the store.
TEST_F(NotificationReminderScene, AcrossRunsTheStoredScheduleKeepsOnlyTheLatestReminder) {
    struct Start {
        int64_t at;
    };
    const Start starts[] = {{kStartClock}, {kStartClock + 3600}, {kStartClock + 7200}};
    for (const Start& s : starts) {
        // The runtime is reset for each start but the store is kept, so the stored schedule and
        // the last id are all that one run hands to the next.
        tu::rt().reset();
        tu::Clock::set(s.at);
        tu::LocalNotifications local;  // made at start, as the desktop game does, on the process's store
        // The service is installed before the scene loads, because the reminder is scheduled
        // during the load. It is a local object, so the global pointer is cleared again before the
        // object goes out of scope.
        tu::setNotificationService(&local);
        load();
        tu::setNotificationService(nullptr);
        auto kept = local.scheduled();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].fireTime, s.at + 48 * 3600);
        // The reminder that remains must be the one the stored number names; otherwise the next
        // start would cancel the wrong id and leave this one behind.
        EXPECT_EQ(kept[0].id, tu::prefs().getInt("Notification"));
    }
    tu::rt().reset();
    // One minute past the due time of the last reminder: 7200 s for the third start, 172800 s for
    // the 48 hours and 60 s more. A newly made service has to find the reminder in the store, with
    // no scene loaded.
    tu::Clock::set(kStartClock + 7200 + 48 * 3600 + 60);
    tu::LocalNotifications nextStart;
    ASSERT_TRUE(nextStart.dueReminder().has_value()) << "the reminder is due at the next start";
    EXPECT_EQ(nextStart.dueReminder()->text, "Beat Your High Score");
    EXPECT_EQ(nextStart.dueReminder()->fireTime, kStartClock + 7200 + 48 * 3600);
}

}  // namespace
