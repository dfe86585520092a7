// When the game is away from the player, for every front end: one rule from the platform's raw events to the focus
// and pause the game hears.
//
// Model. A front end only reports what happened to it: its page hidden or shown, its window minimised or restored,
// unfocused or focused, an advertisement card put up or taken down, the phone turned sideways or upright. The game
// is *away* while any of hidden, minimised, card or sideways holds: it then loses the focus (when it had it) and
// pauses, once, as an application does on a phone when something else takes the screen; it gets both back, and
// its clock is resynced, once the last of them ends. A window that is only unfocused (still on screen) loses the
// focus without pausing: a round in play pauses through its focus handler, the menu goes on. While away no game
// frame runs; the advertisement card's own clock goes on unless the page is hidden or the window minimised
// (nobody can see it count then), and the ad service is told so after the game's own pause.
#pragma once

#include <vector>

namespace tu::midend {

class AwayPolicy {
public:
    /// The raw events of the platforms.
    enum class Cause { Hidden, Minimised, Unfocused, Card, Sideways };
    /// What the game hears, in this order.
    enum class Step { FocusLost, Paused, Resumed, FocusGained };

    /// Reports that `cause` now holds (`on`) or ended; returns the game's steps for the change (none when it
    /// changes nothing the game hears).
    std::vector<Step> report(Cause cause, bool on);

    bool holds(Cause c) const { return (causes_ & bit(c)) != 0; }
    /// Something covers the game: it is paused and runs no frames.
    bool away() const { return (causes_ & kAwayCauses) != 0; }
    /// The game has the focus: nothing covers it and its window has the focus.
    bool focused() const { return causes_ == 0; }
    /// Game frames run (the game is not away).
    bool framesRun() const { return !away(); }
    /// Nobody can see the screen at all (the page hidden, the window minimised): no frame is even drawn, and the
    /// advertisement service's own clock stops.
    bool unseen() const { return holds(Cause::Hidden) || holds(Cause::Minimised); }
    /// The card's clock runs outside game frames: a card is up and the screen can be seen.
    bool cardClockRuns() const { return holds(Cause::Card) && !unseen(); }
    /// Times the game went away.
    int pauses() const { return pauses_; }

private:
    static constexpr unsigned bit(Cause c) { return 1u << unsigned(c); }
    static constexpr unsigned kAwayCauses = (1u << unsigned(Cause::Hidden)) | (1u << unsigned(Cause::Minimised)) |
                                            (1u << unsigned(Cause::Card)) | (1u << unsigned(Cause::Sideways));

    unsigned causes_ = 0;
    int pauses_ = 0;
};

}  // namespace tu::midend
