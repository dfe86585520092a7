// The shared board's screen: lines of the all-time and daily boards, the rank and the last round's fate.
#include "frontends/draw/server_board_overlay.h"

#include <string>

#include "services/server_game_services.h"

namespace tu::draw {

namespace {

void addEntries(Overlay& o, const std::vector<ServerGameServices::Entry>& entries, size_t most) {
    if (entries.empty()) o.boardLines.push_back("   no rounds yet");
    for (size_t i = 0; i < entries.size() && i < most; ++i) {
        const auto& e = entries[i];
        // Names are the players' own text: the panel draws them as plain text, never as markup.
        o.boardLines.push_back(std::to_string(e.rank) + ".  " + std::to_string(e.score) + "   " + e.name);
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
    o.boardLines.push_back(games.signedIn() ? "Signed in as " + games.playerName() : "Not signed in");
    o.boardLines.push_back("ALL TIME");
    addEntries(o, b.alltime, 5);
    if (b.rank > 0) o.boardLines.push_back("Your rank: " + std::to_string(b.rank));
    o.boardLines.push_back("TODAY");
    addEntries(o, b.daily, 5);
    if (std::string last = lastRound(games); !last.empty()) o.boardLines.push_back(last);
    if (games.outboxSize() > 0) o.boardLines.push_back(std::to_string(games.outboxSize()) + " round(s) not sent yet");
    o.closeBoard = [&games] { games.closeLeaderboard(); };
}

}  // namespace tu::draw
