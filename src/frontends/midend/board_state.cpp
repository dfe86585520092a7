// The runner's view of the main board: cells, blocks, selection and round counters; its fields and fixtures.
#include <cmath>

#include "board/gameplay_control.h"
#include "frontends/midend/state.h"
#include "screens/popup_menu.h"
#include "shell/game_manager.h"

namespace tu::midend {

namespace {

// The block must not be null; cells rather than IDs identify blocks in the dump, since an ID is a
// tier that several blocks can share.
nlohmann::json cellOf(const Block* b) { return cellXY(b->cell.get()); }

// Only x and y are kept, rounded by round3; z is dropped.
nlohmann::json pos(const tu::Object* o) {
    tu::Vec3 p = o->position();
    return nlohmann::json::array({round3(p.x), round3(p.y)});
}

}  // namespace

// Adds its keys to the caller's object, and adds none of them when the scene has no board, so a
// reader must allow for their absence.
void addBoardState(nlohmann::json& s) {
    GameplayControl* gc = GameplayControl::instance;
    if (!gc) return;
    // A cell without a block yields nullopt, which keeps it distinct from a block of ID 0.
    s["cells"] = cellGrid(gc->Cells, [](const Cell& c) -> std::optional<int> {
        if (const Block* b = c.block.get()) return b->ID();
        return std::nullopt;
    });
    nlohmann::json blocks = nlohmann::json::array();
    // Null handles are skipped, so the dumped array can be shorter than listAllBlocks and its
    // indexes need not match.
    for (auto& h : gc->listAllBlocks) {
        const Block* b = h.get();
        if (!b) continue;
        nlohmann::json partners = nlohmann::json::array();
        for (auto& p : b->listAllBlocksAttachTo)
            if (p) partners.push_back(cellOf(p.get()));
        blocks.push_back({{"id", b->ID()},
                          {"cell", cellOf(b)},
                          {"pos", pos(b->gameObject())},
                          {"moving", b->isMoving},
                          {"attached", b->isAttached},
                          {"attachParent", b->attachParent},
                          {"coin", b->isCoined},
                          {"partners", partners}});
    }
    s["blocks"] = blocks;
    // With a board present the key is written either way, as null when no block is selected.
    if (const Block* sel = gc->blockSelected.get())
        s["selected"] = {{"cell", cellOf(sel)}, {"pos", pos(sel->gameObject())}};
    else
        s["selected"] = nullptr;
    // Values owned by objects that may be absent, the menu popup and the next button, fall back to
    // false instead of being left out.
    s["round"] = {{"score", gc->Score()},
                  {"coin", gc->coin},
                  {"currentCoin", gc->currentCoin},
                  {"levelMax", gc->levelMax},
                  {"filled", round3(gc->filled)},
                  {"roundCount", gc->roundCount},
                  {"coinStart", gc->coinStart},
                  {"adCount14", gc->adCount14},
                  {"adCount19", gc->adCount19},
                  {"booast", gc->booast},
                  {"bomb", gc->bomb},
                  {"secondChanceUsed", PopupMenu::instance ? PopupMenu::instance->secondChanceUsed : false},
                  {"heart", GameManager::heart},
                  {"nextButton", gc->nextButton ? gc->nextButton->interactable : false},
                  {"startFromLevel", GameManager::startFromLevel}};
}

// The score is changed through the Score(int32_t) call rather than through a field reference,
// which is why setField routes it here before its general search.
bool setBoardField(const std::string& field, const std::string& value, std::string& why) {
    GameplayControl* gc = GameplayControl::instance;
    if (!gc) {
        why = "no GameplayControl in this scene";
        return false;
    }
    if (field == "Score") {
        char* end = nullptr;
        long long v = std::strtoll(value.c_str(), &end, 10);
        // Each test catches a different input: "12x" stops at the x, an empty string ends at once
        // on the terminator, and 2147483648 parses but exceeds the 32-bit range. Text too large
        // for long long is clamped by strtoll and so fails the range test as well.
        if (!end || *end || value.empty() || v < INT32_MIN || v > INT32_MAX) {
            why = "GameplayControl.Score takes a 32-bit integer";
            return false;
        }
        gc->Score(int32_t(v));
        return true;
    }
    why = "unknown field GameplayControl." + field;
    return false;
}

// The word in t[1] selects the form and t[0] is not read. A malformed form falls through to the
// usage text at the end, except state, which reports its own; a well-formed one that the board
// refuses gets a specific reason.
bool runFixture(const std::vector<std::string>& t, std::string& why) {
    // Handled before the board is looked up, so the state can be set in a scene without a
    // GameplayControl.
    if (t.size() >= 2 && t[1] == "state") {
        GameState st;
        if (t.size() != 3 || !parseGameState(t[2], st)) {
            why = "fixture state MENU|PLAYING|PAUSING|CONTINUE|LOSE|WIN|MyState|Delay";
            return false;
        }
        GameManager::state = st;
        return true;
    }
    GameplayControl* gc = GameplayControl::instance;
    if (!gc) {
        why = "fixture needs the main scene's board";
        return false;
    }
    // The output is written even when the text is rejected, so it may be used only after a true
    // result.
    auto num = [](const std::string& s, int& out) {
        char* end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 10);
        out = int(v);
        return end && *end == '\0' && !s.empty() && v >= INT32_MIN && v <= INT32_MAX;
    };
    if (t.size() == 2 && t[1] == "clear") {
        gc->fixtureClear();
        return true;
    }
    // Left unset here: the conditions below fill them from left to right, and each body runs only
    // when all its num() calls succeeded.
    int x, y, id;
    // The size test comes first because it guards the indexing after it. Six words are accepted
    // only when the last is "coin"; "block 2 3 5 gold" ends at the usage text.
    if (t.size() >= 5 && t[1] == "block" && num(t[2], x) && num(t[3], y) && num(t[4], id) &&
        (t.size() == 5 || (t.size() == 6 && t[5] == "coin"))) {
        // Only a tier or the star names a block; any other ID would leave a pooled copy's old tier showing.
        if (!((id >= 0 && id <= board::kTopTier) || id == board::kStarId)) {
            why = "fixture block: ID must be 0..19 or 30";
            return false;
        }
        // Six words can only mean "coin" at this point, so the count alone serves as the coin
        // flag.
        if (!gc->fixtureBlock(x, y, id, t.size() == 6)) {
            why = "fixture block: cell off the board or taken";
            return false;
        }
        return true;
    }
    // Only the left cell is given: "pair 2 3" concerns the blocks on (2, 3) and (3, 3), both of
    // which must already be there.
    if (t.size() == 4 && t[1] == "pair" && num(t[2], x) && num(t[3], y)) {
        if (!gc->fixturePair(x, y)) {
            why = "fixture pair: needs blocks on (X, Y) and (X + 1, Y)";
            return false;
        }
        return true;
    }
    why = "fixture clear | fixture block X Y ID [coin] | fixture pair X Y | fixture state NAME";
    return false;
}

}  // namespace tu::midend
