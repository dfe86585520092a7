// The soak's invariants: the board's, checked after any frame, and the round's, which need the frames before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Block;
class GameplayControl;

namespace sim {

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

}  // namespace sim
