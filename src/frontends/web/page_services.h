// What the phone's browser offers the game besides drawing: sharing the score, the reminder as a system
// notification, a short vibration.
//
// Model. The game's own operations stay as they are; the page adds to them. The page declares its share sheet
// to the game services, so the lose popup shows SHARE; a tap on it is recognised as the player's (inside the
// touch or click handler, where the browser allows a share sheet) and hands the score to the Web Share API, or
// copies the text where there is none. A reminder of the
// local notification service whose time has passed is shown by the service worker as a system notification
// when the player allowed them: at start and whenever the page is shown again (a closed page cannot be woken,
// so it shows when the player comes back). The schedule itself stays where the service keeps it. A merge
// (every merge raises the round's score, nothing else does) buzzes the phone briefly while sound is on.
#pragma once

namespace tu {
class LocalNotifications;
}
namespace tu::draw {
class SceneDrawer;
}

namespace tu::web {

/// The control binding of the lose popup's SHARE.
inline constexpr const char* kShareBinding = "PopupLose.Share";

/// Whether output pixel (x, y) lies on the shown SHARE control of the frame drawn last.
bool onShare(const draw::SceneDrawer& drawer, float x, float y);
/// Offers the round's score to the phone's share sheet (or copies it).
void shareScore();
/// Shows, through the page's service worker, every scheduled reminder whose time has passed.
void showDueReminders(const LocalNotifications& notes);
/// After each frame: a short vibration when the frame merged blocks and sound is on.
class MergeBuzz {
public:
    static constexpr int kMilliseconds = 15;
    void afterFrame();

private:
    int lastScore_ = 0;
};

}  // namespace tu::web
