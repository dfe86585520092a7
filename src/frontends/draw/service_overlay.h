// What the local stand-in services put over the game: the advertisement card and banner, and a due reminder.
#pragma once

#include "frontends/draw/scene_drawer.h"

namespace tu {
class LocalAds;
class LocalNotifications;
class LocalGameServices;
}  // namespace tu

namespace tu::draw {

/// The local ad service's card (with its close and click controls) and banner strip.
void addAdOverlay(Overlay& o, LocalAds& ads);
/// The local high-score board while the menu's leaderboard control has it open (best first, up to ten lines).
void addBoardOverlay(Overlay& o, LocalGameServices& games);
/// The reminder that was due at start, while `now` is before `noticeUntil`; afterwards it is dismissed and
/// `noticeUntil` reset to 0. Seconds on the front end's own clock.
void addReminderOverlay(Overlay& o, LocalNotifications& notes, double now, double& noticeUntil);

}  // namespace tu::draw
