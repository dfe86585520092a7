// Switching between the game in play and a replay, for both front ends: what the player asks for (a kept round,
// a board entry, a file) and leaving it, carried out between frames, never from inside the tap that asked.
//
// Model. A tap on "watch best round" or "watch last round" (the menu, the lose popup), a board entry's "watch", a
// replay file the page read, or Back while a replay plays only asks; beforeFrame() switches. A record that comes
// in while the player has started a round does not take the round away: it is refused, as a kept round that does
// not read is. A refusal shows for kRefusalSeconds over the game ("Cannot watch this replay", with why) and goes
// to the log. While a replay plays its controls are pause (or play), 1×, 2×, 4× and "back to the menu"; a replay
// that is what the game was opened for (the desktop's replay file) has "close" in place of the last, which
// closes the game.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "frontends/midend/kept_rounds.h"
#include "platform/replay.h"

namespace tu::midend {

class WatchSwitch {
public:
    static constexpr double kRefusalSeconds = 6;
    static constexpr const char* kRefusalTitle = "Cannot watch this replay";

    explicit WatchSwitch(Play& play) : play_(play) {}

    /// A kept round by its key (kBestRoundKey, kLastRoundKey).
    void askKept(const char* key) { askedKey_ = key; }
    /// A record read elsewhere: `source` "file" (a file, a download) or "board" (a shared board entry).
    void ask(Replay r, std::string source);
    /// Leaves the replay being watched for the menu.
    void askLeave() { leaveAsked_ = true; }
    /// Before each frame: what was asked since the last one happens. True when the game switched (the picture is
    /// then all new).
    bool beforeFrame(double now);
    /// Refuses a replay with `why` (shown until now + kRefusalSeconds).
    void refuse(const std::string& why, double now);
    /// The game started on a record it was opened to watch.
    void startedOn(std::string source) { source_ = std::move(source); }

    /// What is watched: "best", "last", "file" or "board".
    const std::string& source() const { return source_; }
    /// The refusal's title while it shows (empty otherwise); `text` gets why.
    std::string notice(double now, std::string* text = nullptr) const;
    /// The last refusal's why, empty when none.
    const std::string& refusal() const { return refusal_; }

    /// The frame's replay controls: while watching, the watching controls; on the menu and the lose popup, the kept
    /// rounds. `closeGame` closes the game (for a replay the game was opened for).
    void addActions(draw::Overlay& o, const std::function<void()>& closeGame);

private:
    Play& play_;
    const char* askedKey_ = nullptr;
    bool leaveAsked_ = false;
    std::optional<Replay> offered_;
    std::string offeredSource_, source_, refusal_;
    double refusalUntil_ = 0;
};

}  // namespace tu::midend
