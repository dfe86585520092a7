// The desktop game's notification service: the schedule in the preference store, the due reminder at start.
#include "services/local_notifications.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace tu {

namespace {
// Keeps reminders and channel ids as one JSON object in the preference store and picks out the
// reminder that was due when the service was made. Each change reads the stored schedule, alters
// that copy and writes it back whole, so no schedule is held in memory. The due reminder is the
// exception: it is copied at construction and outlives a later cancellation of its stored entry.
// Construction must therefore come before the scene cancels the previous reminder.
constexpr int64_t kMaxId = INT32_MAX;
}  // namespace

// Keeps the latest fire time that is not in the future; on a tie the later stored one wins. With
// now at 100 and fire times 40, 90 and 130, the one at 90 is chosen.
LocalNotifications::LocalNotifications(PrefStore* store) : store_(store) {
    int64_t now = Clock::now();
    for (const auto& n : read().scheduled)
        if (n.fireTime <= now && (!due_ || n.fireTime >= due_->fireTime)) due_ = n;
}

PrefStore& LocalNotifications::store() const { return store_ ? *store_ : prefs(); }

// Tolerates damaged data piece by piece: text that is not a JSON object gives an empty schedule,
// and a bad entry is dropped without losing its neighbours.
LocalNotifications::Schedule LocalNotifications::read() const {
    Schedule s;
    PrefStore& p = store();
    if (!p.hasKey(kScheduleKey)) return s;
    nlohmann::json j = nlohmann::json::parse(p.getString(kScheduleKey), nullptr, false);
    if (!j.is_object()) return s;
    if (j.contains("nextId") && j["nextId"].is_number_integer()) {
        int64_t next = j["nextId"].get<int64_t>();
        // The range is tested on the 64-bit value before narrowing to int; a number outside it
        // falls back to 1.
        s.nextId = next >= 1 && next < kMaxId ? int(next) : 1;
    }
    if (j.contains("channels") && j["channels"].is_array())
        for (const auto& c : j["channels"])
            if (c.is_string()) s.channels.push_back(c.get<std::string>());
    if (j.contains("scheduled") && j["scheduled"].is_array()) {
        for (const auto& e : j["scheduled"]) {
            if (!e.is_object() || !e.contains("id") || !e["id"].is_number_integer()) continue;
            ScheduledNotification n;
            int64_t id = e["id"].get<int64_t>();
            // Zero is refused as an id because the reminder script uses 0 for no previous
            // notification.
            if (id <= 0 || id >= kMaxId) continue;
            n.id = int(id);
            auto str = [&](const char* k) { return e.contains(k) && e[k].is_string() ? e[k].get<std::string>() : ""; };
            n.channel = str("channel");
            n.title = str("title");
            n.text = str("text");
            n.largeIcon = str("largeIcon");
            auto t = Clock::parse(str("fireTime"));
            // Without a readable fire time an entry could not be judged due or not, so it is left
            // out.
            if (!t) continue;
            n.fireTime = *t;
            s.scheduled.push_back(n);
            // Moves the next id past the stored ones: a stored nextId of 3 beside an entry with id
            // 7 becomes 8.
            s.nextId = std::max(s.nextId, n.id + 1);
        }
    }
    return s;
}

void LocalNotifications::write(const Schedule& s) {
    nlohmann::json j;
    j["nextId"] = s.nextId;
    j["channels"] = s.channels;
    j["scheduled"] = nlohmann::json::array();
    for (const auto& n : s.scheduled)
        j["scheduled"].push_back({{"id", n.id},
                                  {"channel", n.channel},
                                  {"title", n.title},
                                  {"text", n.text},
                                  {"largeIcon", n.largeIcon},
                                  {"fireTime", n.fireTimeText()}});
    PrefStore& p = store();
    if (p.hasKey(kScheduleKey)) {
        // read() gives an empty schedule for unreadable text, so the old text must be looked at
        // here, before setString below replaces it.
        nlohmann::json old = nlohmann::json::parse(p.getString(kScheduleKey), nullptr, false);
        std::string aside = std::string(kScheduleKey) + ".unreadable";
        if (!old.is_object() && !p.hasKey(aside)) {
            p.setString(aside, p.getString(kScheduleKey));
            logError("[LocalNotifications] the stored schedule is unreadable; kept under " + aside);
        }
    }
    // The replace handler substitutes invalid UTF-8 in titles or texts; the default handler would
    // throw.
    p.setString(kScheduleKey, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    p.flush();  // a failed flush stays pending in the store and goes out with its next flush
}

void LocalNotifications::cancelScheduled(int id) {
    Schedule s = read();
    auto before = s.scheduled.size();
    s.scheduled.erase(std::remove_if(s.scheduled.begin(), s.scheduled.end(),
                                     [id](const ScheduledNotification& n) { return n.id == id; }),
                      s.scheduled.end());
    // An unknown id changes nothing, so the store is neither rewritten nor flushed.
    if (s.scheduled.size() != before) write(s);
}

// Stores just the channel's id; registering the same id again is a no-op, which lets callers
// register at each start.
void LocalNotifications::registerChannel(const NotificationChannel& channel) {
    Schedule s = read();
    if (std::find(s.channels.begin(), s.channels.end(), channel.id) != s.channels.end()) return;
    s.channels.push_back(channel.id);
    write(s);
}

// Returns the id under which the entry was stored; the caller must keep it to cancel the reminder
// later.
int LocalNotifications::sendNotification(const Notification& n, const std::string& channelId) {
    Schedule s = read();
    ScheduledNotification e;
    e.id = s.nextId;
    s.nextId = s.nextId + 1 < kMaxId ? s.nextId + 1 : 1;  // ids start over rather than overflow
    e.channel = channelId;
    e.title = n.title;
    e.text = n.text;
    e.largeIcon = n.largeIcon;
    e.fireTime = n.fireTime;
    s.scheduled.push_back(e);
    write(s);
    return e.id;
}

std::vector<ScheduledNotification> LocalNotifications::scheduled() const { return read().scheduled; }

}  // namespace tu
