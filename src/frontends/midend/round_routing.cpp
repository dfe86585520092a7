// A round that ended: kept on the device, offered to the shared board; a watched one neither.
#include "frontends/midend/round_routing.h"

#include "platform/replay_store.h"

namespace tu::midend {

RoundRouting::Routed RoundRouting::ended(const Replay& r, bool watching, PrefStore& store) const {
    Routed routed;
    if (watching) return routed;
    routed.kept = keepRound(store, r);
    if (submit_) {
        submit_(r);
        routed.offered = true;
    }
    return routed;
}

}  // namespace tu::midend
