// The overlay texts and controls of the local ad and reminder services, for every front end.
#include "frontends/draw/service_overlay.h"

#include <cmath>
#include <string>

#include "services/local_ads.h"
#include "services/local_game_services.h"
#include "services/local_notifications.h"

namespace tu::draw {

// Copies the state of the local ad, leaderboard and reminder services into an Overlay for drawing.
// Controls travel the other way, as callbacks that hold the service by reference, so the service
// must outlive the overlay. Each function fills in only its own fields and leaves them alone when
// it has nothing to show.
void addAdOverlay(Overlay& o, LocalAds& ads) {
    const AdCard& card = ads.card();
    if (card.kind != AdCardKind::None) {
        // Rounded up, so 2.1 seconds reads as 3 and 0 appears only once the time has run out.
        int secs = int(std::ceil(card.secondsLeft));
        o.card = true;
        o.closable = card.closable;
        o.secondsLeft = card.secondsLeft;
        if (card.kind == AdCardKind::Rewarded) {
            o.cardTitle = "Rewarded video";
            o.cardText = "Watch it to the end for the reward";
            o.cardStatus = card.watched ? "Reward earned: close to collect it"
                                        : "Reward in " + std::to_string(secs) + " s; closing now forfeits it";
        } else {
            o.cardTitle = "Advertisement";
            o.cardText = "A word from our sponsors";
            o.cardStatus = card.closable ? "You may close this advertisement"
                                         : "You can close this in " + std::to_string(secs) + " s";
        }
        o.close = [&ads] { ads.close(); };
        o.clickCard = [&ads] { ads.clickCard(); };
    }
    // Set with or without a card, so a hidden banner also clears the flag.
    o.banner = ads.bannerVisible();
    o.bannerText = "Advertisement banner";
}

void addBoardOverlay(Overlay& o, LocalGameServices& games) {
    if (!games.leaderboardShown()) return;
    o.board = true;
    int rank = 0;
    for (const LeaderboardEntry& e : games.topEntries(10))
        o.boardLines.push_back(std::to_string(++rank) + ".  " + std::to_string(e.score) + "   " + e.player);
    // Rounds go to the board only while signed in: an empty board then means "sign in", not "play a round".
    if (!games.signedIn()) o.boardEmpty = "Sign in to put your rounds on the board";
    o.closeBoard = [&games] { games.closeLeaderboard(); };
}

void addReminderOverlay(Overlay& o, LocalNotifications& notes, double now, double& noticeUntil) {
    // Zero marks the notice as finished, so the dismissal below isn't repeated on later calls.
    if (noticeUntil <= 0) return;
    // A missing reminder ends the notice early, even before its time is up.
    if (now < noticeUntil && notes.dueReminder()) {
        o.noticeTitle = notes.dueReminder()->title;
        o.noticeText = notes.dueReminder()->text;
    } else {
        noticeUntil = 0;
        notes.dismissDueReminder();
    }
}

}  // namespace tu::draw
