// The one away rule: focus and pause from the platforms' raw events.
#include "frontends/midend/away_policy.h"

namespace tu::midend {

std::vector<AwayPolicy::Step> AwayPolicy::report(Cause cause, bool on) {
    bool wasAway = away(), hadFocus = focused();
    if (on)
        causes_ |= bit(cause);
    else
        causes_ &= ~bit(cause);
    std::vector<Step> steps;
    if (hadFocus && !focused()) steps.push_back(Step::FocusLost);
    if (!wasAway && away()) {
        steps.push_back(Step::Paused);
        ++pauses_;
    }
    if (wasAway && !away()) steps.push_back(Step::Resumed);
    if (!hadFocus && focused()) steps.push_back(Step::FocusGained);
    return steps;
}

}  // namespace tu::midend
