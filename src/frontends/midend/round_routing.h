// Where a round goes when it ends, on every front end: kept on the device, and handed to the shared board.
//
// A live round that ends is kept in the player's store (as the last round, and as the best when it beats the one
// kept), then offered to the shared board's outbox when the game plays on one; the board queues it for submission
// when the server issued that round to a signed-in player, and says why not otherwise (see ServerGameServices).
// A round being watched (a kept round, a replay file, a board entry) belongs to someone's past: it is neither kept
// again nor submitted.
#pragma once

#include <functional>

#include "platform/pref_store.h"
#include "platform/replay.h"

namespace tu::midend {

class RoundRouting {
public:
    using Submit = std::function<void(const Replay&)>;
    /// `submit`: the shared board's outbox; empty without a board.
    explicit RoundRouting(Submit submit = nullptr) : submit_(std::move(submit)) {}

    struct Routed {
        bool kept = false, offered = false;
    };
    /// A round ended in a runner that is `watching` or not; `store` is the player's.
    Routed ended(const Replay& r, bool watching, PrefStore& store) const;

private:
    Submit submit_;
};

}  // namespace tu::midend
