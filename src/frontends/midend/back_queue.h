// Back presses as both front ends receive them: counted as they come, handed out before a frame as the one Back
// table says, so none is lost and none acts in the middle of a frame.
//
// Model. A phone's Back (the button, the edge gesture, the browser's back), Escape and the desktop's Back key all
// reach press(). Before each frame deliver() hands out at most one: a replay being watched takes it first (the
// front end then leaves the replay or closes the game), then an advertisement card (closed or swallowed, as the
// table says for the front end), the local or the shared high-score board, the open screen's closing control
// (tapped as the player would tap it, once its screen takes taps and it is drawn), and a round in play, which gets
// the game's back key and pauses. In any other state of a round (a line rising, an armed power-up, a popup still
// moving in) the press stays queued until one of those applies. With nothing open on the menu there is nothing to
// close: the queue empties (on the web the page then keeps no history entry, so the next Back leaves it).
#pragma once

#include "frontends/midend/back_table.h"

namespace tu::draw {
class SceneDrawer;
}  // namespace tu::draw

namespace tu::midend {

class TickLoop;

class BackQueue {
public:
    explicit BackQueue(Front front) : front_(front) {}

    void press() { ++pending_; }
    int pending() const { return pending_; }
    /// Takes one pending press for the front end itself; false when there is none.
    bool take() {
        if (pending_ == 0) return false;
        --pending_;
        return true;
    }
    /// Before a frame: delivers one pending press to the game (the back key, a tap on a closing control, a
    /// service's close). Returns what the front end has to do itself: LeaveReplay or CloseGame (the press is
    /// taken), else Nothing.
    BackDo deliver(const draw::SceneDrawer& drawer, TickLoop& loop, const BackScreens& open);
    /// Whether Back belongs to the game now (something is open or queued, a round or a replay is on), so a
    /// platform that must ask for it (the web page's history entry) should.
    bool wanted(const BackScreens& open) const;

private:
    Front front_;
    int pending_ = 0;
};

}  // namespace tu::midend
