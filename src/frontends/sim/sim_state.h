// The runner's pieces that know the game: the state dump, calls by name, fields, fixtures and services.
#pragma once

#include <cmath>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "board/cell.h"

class GameplayControl;
#include "frontends/sim/runner.h"

namespace sim {

inline double round3(double v) { return std::round(v * 1000.0) / 1000.0; }

inline nlohmann::json cellXY(const Cell* c) { return c ? nlohmann::json::array({c->x, c->y}) : nlohmann::json(); }

/// cells[x][y] as the dump shows them: the ID given by idOf(cell), or null.
template <class IdOf>
nlohmann::json cellGrid(const CellGrid& grid, IdOf idOf) {
    nlohmann::json cells = nlohmann::json::array();
    for (auto& column : grid) {
        nlohmann::json col = nlohmann::json::array();
        for (auto& c : column) {
            std::optional<int> id = c ? idOf(*c.get()) : std::nullopt;
            col.push_back(id ? nlohmann::json(*id) : nlohmann::json());
        }
        cells.push_back(col);
    }
    return cells;
}

/// drain: empty the event-like lists (sounds, log, triggers, service records) as `dump` does; `expect` does not.
nlohmann::json buildState(bool drain = true);

// The generic part (components' inspect()): objects, texts, fills, interactable, toggles, sprites, triggers.
void addInspectedState(nlohmann::json& s, bool drain);
// The board (main scene) and the tutorial, when their controllers exist.
void addBoardState(nlohmann::json& s);
void addTutorialState(nlohmann::json& s);
// The scripted services' records: ads, events, leaderboard, notifications.
void addServicesState(nlohmann::json& s, bool drain);

/// A `call`'s argument: none, a 32-bit integer or a text (double-quoted in the script).
struct CallArg {
    enum Kind { None, Int, Text } kind = None;
    int32_t i = 0;
    std::string text;
};
bool callOperation(const std::string& name, const CallArg& arg, std::string& why);
/// `toggle Class.field on|off`: whether a tap on the toggle is needed to show `on` (false when it shows it
/// already or ignores taps); false with `why` when the name is no toggle.
bool toggleNeedsTap(const std::string& name, bool on, bool& tap, std::string& why);
bool setField(const std::string& path, const std::string& value, std::string& why);
bool runFixture(const std::vector<std::string>& t, std::string& why);
bool setBoardField(const std::string& field, const std::string& value, std::string& why);

void installScriptedServices();
void tickSimServices();
bool scriptService(const std::vector<std::string>& t, std::string& why);

// Board views for the bot and the soak's invariants.
struct BlockView {
    float x, y;
    int id;
};
std::vector<BlockView> boardBlocks();
/// Checks the board's invariants; false with the first violation in `why`.
bool checkInvariants(std::string& why);

/// The round's invariants that need the frames before: call check() after every frame of one run; false with
/// the first violation in `why` (its text starts with the invariant's name).
class RoundWatch {
public:
    bool check(std::string& why);

private:
    bool staleMoving(const GameplayControl& gc, std::string& why);
    bool lineInTime(const GameplayControl& gc, std::string& why);
    bool heldInBounds(const GameplayControl& gc, std::string& why);
    bool pairsLevel(const GameplayControl& gc, std::string& why);
    bool restOnCells(const GameplayControl& gc, std::string& why);
    bool armedHasTarget(const GameplayControl& gc, std::string& why);
    bool armedHoldsState(const GameplayControl& gc, std::string& why);
    bool nothingUnderCover(const GameplayControl& gc, std::string& why);

    uint64_t cycle_ = 0;           // the timeline cycle seen last
    double sinceLine_ = 0;         // game time PLAYING with nothing held since that cycle began, while its bar runs
    double bound_ = 0;             // its limit
    float lastFill_ = 0;           // the bar's fill seen last
    bool barEmptied_ = false;      // this cycle has run its bar down to empty
    double afterBar_ = 0;          // since then, game time PLAYING with nothing held since the round was last taken
    double covered_ = 0;           // real time a running round has been under the opaque cover
    const Block* held_ = nullptr;  // the held block seen last (compared, never read)
    bool heldInside_ = false;      // it has been inside the board's bounds during this hold
    double heldOutside_ = 0;       // game time it has been outside them
    double unlevel_ = 0;           // game time some pair at rest has been drawn off level
    double offCell_ = 0;           // game time some block at rest has been drawn off its cell
    double armedIdle_ = 0;         // real time a bomb or star has been armed with no block to aim at
    bool armedBomb_ = false, armedStar_ = false;
    int32_t bombStock_ = 0, starStock_ = 0, coins_ = 0;
};

Runner::Result runBot(Runner& r, const std::vector<std::string>& t, std::ostream& err, std::string& why);
Runner::Result runTutorialBot(Runner& r, const std::vector<std::string>& t, std::ostream& err, std::string& why);

}  // namespace sim
