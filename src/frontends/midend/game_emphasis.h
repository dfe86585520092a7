// What a front end asks the drawer to stress in the game, from the game's own state: the pressed control,
// the dragged block, and the danger of a round whose next line would end it.
#pragma once

#include "frontends/draw/scene_drawer.h"

namespace tu::midend {

/// Call next() once a frame and give the drawer what it returns: the control `router` holds a press on; the
/// block (or tutorial tile) being dragged; while a round runs with a block standing in the top row (the next
/// line would end the round), those top-row blocks and the next-line control; and a "+N" rising from the
/// merge that raised the score by N, for kFloatSeconds.
class GameEmphasis {
public:
    static constexpr double kFloatSeconds = 0.9;
    draw::Emphasis next(const draw::PointerRouter& router);

private:
    int64_t lastScore_ = -1;
    std::vector<draw::Floater> floaters_;
};

}  // namespace tu::midend
