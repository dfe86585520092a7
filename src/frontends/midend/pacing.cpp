// The frame pacing of the front ends: full rate while anything moves or the player acts, ten frames a second at rest.
#include "frontends/midend/pacing.h"

#include "platform/session.h"

namespace tu::midend {

void Pacer::start(double now) { last_ = next_ = activity_ = now; }

double Pacer::period(double now) const { return idle(now) ? kIdlePeriod : tu::kTickSeconds; }

void Pacer::wake(double now) {
    if (idle(now)) next_ = now;
    activity_ = now;
}

void Pacer::ran(double now, bool presented, bool busy) {
    busy_ = busy;
    if (presented || busy) activity_ = now;
    last_ = now;
    double p = period(now);
    next_ += p;
    if (next_ < now - p) next_ = now;  // fell behind: do not try to catch up
}

}  // namespace tu::midend
