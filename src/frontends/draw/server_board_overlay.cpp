// The shared board's screen: lines of the all-time and daily boards, the rank and the last round's fate.
#include "frontends/draw/server_board_overlay.h"

#include <functional>
#include <string>

#include "services/server_game_services.h"

namespace tu::draw {

namespace {

void line(Overlay& o, std::string text, std::function<void()> watch = nullptr) {
    o.boardLines.push_back(std::move(text));
    o.boardWatch.push_back(std::move(watch));
}

// Each entry with its "watch" control, which fetches the entry's replay into the store.
void addEntries(Overlay& o, ServerGameServices& games, const std::vector<ServerGameServices::Entry>& entries,
                size_t most) {
    if (entries.empty()) line(o, "   no rounds yet");
    for (size_t i = 0; i < entries.size() && i < most; ++i) {
        const auto& e = entries[i];
        // Names are the players' own text: the panel draws them as plain text, never as markup.
        line(o, std::to_string(e.rank) + ".  " + std::to_string(e.score) + "   " + e.name,
             [&games, id = e.entry] { games.fetchReplay(id); });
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

void addServerBoardOverlay(Overlay& o, ServerGameServices& games) {
    if (!games.leaderboardShown()) return;
    o.board = true;
    const ServerGameServices::Boards& b = games.boards();
    line(o, games.signedIn() ? "Signed in as " + games.playerName() : "Not signed in");
    line(o, "ALL TIME");
    addEntries(o, games, b.alltime, 5);
    if (b.rank > 0) line(o, "Your rank: " + std::to_string(b.rank));
    line(o, "TODAY");
    addEntries(o, games, b.daily, 5);
    if (std::string last = lastRound(games); !last.empty()) line(o, last);
    if (games.outboxSize() > 0) line(o, std::to_string(games.outboxSize()) + " round(s) not sent yet");
    if (games.fetchedEntry() > 0) line(o, "Replay of entry " + std::to_string(games.fetchedEntry()) + " fetched");
    o.closeBoard = [&games] { games.closeLeaderboard(); };
}

}  // namespace tu::draw
