// The runner's pieces that know the game: the state dump, calls by name, fields, fixtures and services.
#pragma once

#include <cmath>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "board/cell.h"

namespace tu::midend {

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

}  // namespace tu::midend
