// The web game's replays: kept rounds and replay files watched in the page, and the round that a hidden or
// closed page interrupted, resumed on the next start.
//
// Model. The page's game is the front ends' shared core (midend/game.h), whose WatchSwitch does the switching as on
// the desktop. The menu and the lose popup offer the kept rounds, and the menu also a replay file (the browser's file
// picker); a page opened with `?replay=URL` fetches that record (glue.js, same origin only), and the shared board's
// "watch" hands over an entry's record. A record the page read is decoded at once and watched from the next frame on
// the player's store set aside, or refused with a message over the game. Whatever is asked (by a tap inside a frame's
// event or by a download) switches between frames, never from inside the event that asked. While a replay plays, taps
// reach only its own controls (pause, 1×, 2×, 4×, back to the menu), the keys 1, 2, 4 and space do the same, and Back
// leaves it for the menu.
//
// Hiding the page is the last word a phone may give before it discards the tab, so then a round in play is
// kept as the last round, marked interrupted; the next start plays it again headless before the first frame,
// goes on live from there and opens the pause popup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "frontends/midend/game.h"
#include "platform/replay.h"

namespace tu::web {

class WebReplays {
public:
    explicit WebReplays(midend::Game& game) : game_(game) {}

    /// At start: the interrupted round came back (the state reports it as "page.resumed").
    void resumed() { resumed_ = true; }
    /// A record the page read, or why it could not (`error` not empty): watched from the next frame, or refused
    /// with a message shown over the game.
    void offer(const uint8_t* data, size_t size, const std::string& error, double now);
    /// A record read already (a shared board entry's, `source` "board"): watched from the next frame.
    void offer(Replay r, std::string source) { game_.watches().ask(std::move(r), std::move(source)); }
    /// Leaves the replay being watched for the menu, before the next frame (a Back the Back table gave it).
    void leave() { game_.watches().askLeave(); }
    /// Before each frame: a leave or a watch asked for since the last frame happens. True when the game switched
    /// (the picture is then all new).
    bool beforeFrame(double now) { return game_.watches().beforeFrame(now); }
    /// The page is hidden (maybe for good): a round in play is kept as interrupted.
    void hidden() { game_.play().keepInterrupted(); }
    /// The front end's own controls for the frame: the watching controls, or what the menu and lose popup offer,
    /// and on the menu a replay file.
    void addActions(draw::Overlay& o);
    /// A key (DOM key value) while a replay plays; false when it is not one of the replay's keys.
    bool key(const char* key);
    bool watching() { return game_.watching(); }
    /// The message of a refused replay while it shows (empty otherwise); `text` gets its second line.
    std::string notice(double now, std::string* text = nullptr) const { return game_.watches().notice(now, text); }
    /// A live round ended: what the page itself made of it, as the state reports it ("page.lastRound").
    void roundEnded(const Replay& r);
    /// "lastRound", "resumed" and "replayRefused" for the page's part of the state.
    void addState(nlohmann::json& s);

private:
    midend::Game& game_;
    bool resumed_ = false;
    nlohmann::json lastRound_;
};

}  // namespace tu::web
