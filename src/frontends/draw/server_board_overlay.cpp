// The shared board's screen: lines of the all-time and daily boards, the rank and the last round's fate.
#include "frontends/draw/server_board_overlay.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/server_game_services.h"

namespace tu::draw {

namespace {

void line(Overlay& o, std::string text, std::function<void()> watch = nullptr) {
    o.boardLines.push_back(std::move(text));
    o.boardWatch.push_back(std::move(watch));
}

// The replay fetched for a "watch", read and handed to the front end's player; the board makes way for it.
void watchFetched(ServerGameServices& games, const WatchEntry& watch, int64_t entry,
                  const std::vector<uint8_t>& bytes) {
    std::string why;
    std::optional<Replay> r = decodeReplay(bytes.data(), bytes.size(), why);
    if (!r) return games.setWatchNote("The replay of entry " + std::to_string(entry) + " is unreadable: " + why);
    games.closeLeaderboard();
    watch(entry, std::move(*r));
}

// Each entry with its "watch" control.
void addEntries(Overlay& o, ServerGameServices& games, const WatchEntry& watch,
                const std::vector<ServerGameServices::Entry>& entries, size_t most) {
    if (entries.empty()) line(o, "   no rounds yet");
    for (size_t i = 0; i < entries.size() && i < most; ++i) {
        const auto& e = entries[i];
        std::function<void()> onWatch = [&games, id = e.entry] { games.fetchReplay(id); };
        if (watch)
            onWatch = [&games, watch, id = e.entry] {
                games.fetchReplay(id, [&games, watch, id](const std::vector<uint8_t>& bytes) {
                    watchFetched(games, watch, id, bytes);
                });
            };
        // Names are the players' own text: the panel draws them as plain text, never as markup.
        line(o, std::to_string(e.rank) + ".  " + std::to_string(e.score) + "   " + e.name, std::move(onWatch));
    }
}

std::string lastRound(const ServerGameServices& g) {
    if (g.results().empty()) return "";
    const ServerGameServices::Result& r = g.results().back();
    if (r.status == "accepted") return "Last round: " + std::to_string(r.score) + ", on the board";
    if (r.status == "rejected") return "Last round refused: " + r.reason;
    if (r.status == "unranked") return "Last round not ranked: " + r.reason;
    return "Last round: " + std::to_string(r.claimed) + ", waiting to be sent";
}

}  // namespace

void addServerBoardOverlay(Overlay& o, ServerGameServices& games, WatchEntry watch) {
    if (!games.leaderboardShown()) return;
    o.board = true;
    const ServerGameServices::Boards& b = games.boards();
    line(o, games.signedIn() ? "Signed in as " + games.playerName() : "Not signed in");
    line(o, "ALL TIME");
    addEntries(o, games, watch, b.alltime, 5);
    if (b.rank > 0) line(o, "Your rank: " + std::to_string(b.rank));
    line(o, "TODAY");
    addEntries(o, games, watch, b.daily, 5);
    if (std::string last = lastRound(games); !last.empty()) line(o, last);
    if (games.outboxSize() > 0) line(o, std::to_string(games.outboxSize()) + " round(s) not sent yet");
    if (!games.watchNote().empty())
        line(o, games.watchNote());
    else if (!watch && games.fetchedEntry() > 0)
        line(o, "Replay of entry " + std::to_string(games.fetchedEntry()) + " fetched");
    o.closeBoard = [&games] { games.closeLeaderboard(); };
}

}  // namespace tu::draw
