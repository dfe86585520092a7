// Where the web game's Back goes: the open screen's own close, a pause of the round, or out of the page.
//
// Model. A phone's Back (the button, the edge gesture, the browser's back, Escape) reaches the page as a
// history step or a key; press() counts it and nothing is lost. Before each frame deliver() hands out at
// most one, as the front ends' one Back table (midend/back_table.h) says: an advertisement card takes it
// (closed when its close control is live, otherwise swallowed, as an advertisement on a phone does), then the
// local or the shared high-score board, then the open screen's closing control (clicked as a tap on it would,
// once its screen takes taps), then a round in play, which gets the back key and pauses. In any other state of a round
// (a line rising, an armed power-up, a popup still moving in) the press stays queued until one of those applies. On the
// menu with nothing open over it there is nothing to close: the page keeps no history entry then, so the next Back
// leaves it.
#pragma once

#include <string>

#include "frontends/midend/back_table.h"

namespace tu::draw {
class SceneDrawer;
class TickLoop;
}  // namespace tu::draw

namespace tu::web {

class BackRouter {
public:
    void press() { ++pending_; }
    int pending() const { return pending_; }
    /// Takes one pending press for the front end itself (leaving a replay); false when there is none.
    bool take() {
        if (pending_ == 0) return false;
        --pending_;
        return true;
    }
    /// Before a frame: delivers one pending press, to the loop (the back key or a tap on a closing control).
    /// `open` is what is drawn over the game (the services' screens, a replay being watched).
    void deliver(const draw::SceneDrawer& drawer, draw::TickLoop& loop, const midend::BackScreens& open);
    /// After a frame: whether Back belongs to the game now (a round, a popup, a panel, a card or a replay on
    /// screen), so the page should hold a history entry to catch it.
    bool wanted(const midend::BackScreens& open) const;

private:
    int pending_ = 0;
};

}  // namespace tu::web
