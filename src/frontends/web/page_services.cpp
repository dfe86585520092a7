// Sharing the score, reminders as system notifications, and vibration through the page (glue.js).
#include "frontends/web/page_services.h"

#include <emscripten.h>

#include <string>

#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/questions.h"
#include "platform/clock.h"
#include "platform/prefs.h"
#include "platform/widgets.h"
#include "services/local_notifications.h"

// clang-format off
EM_JS(void, tu_page_share, (const char* text), { TierupWeb.share(UTF8ToString(text)); });
EM_JS(void, tu_page_reminder, (int id, const char* title, const char* text), {
    TierupWeb.reminder(id, UTF8ToString(title), UTF8ToString(text));
});
EM_JS(void, tu_page_vibrate, (int ms), { TierupWeb.vibrate(ms); });
// clang-format on

namespace tu::web {

bool onShare(const draw::SceneDrawer& drawer, float x, float y) {
    draw::Hit hit = drawer.pick(x, y);
    const Button* b = hit.kind == draw::HitKind::Control ? hit.button.get() : nullptr;
    return b && b->binding == kShareBinding;
}

void shareScore() {
    int score = midend::roundScore();
    std::string text = "I scored " + std::to_string(score) + " in Tierup. Can you beat it?";
    tu_page_share(text.c_str());
}

void showDueReminders(const LocalNotifications& notes) {
    int64_t now = Clock::now();
    for (const ScheduledNotification& n : notes.scheduled())
        if (n.fireTime <= now) tu_page_reminder(n.id, n.title.c_str(), n.text.c_str());
}

void MergeBuzz::afterFrame() {
    int score = midend::roundScore();
    // The sound switch is the game's own key, 1 for on; a round's start sets the score back to 0.
    if (score > lastScore_ && prefs().getInt("sound") == 1) tu_page_vibrate(kMilliseconds);
    lastScore_ = score;
}

}  // namespace tu::web
