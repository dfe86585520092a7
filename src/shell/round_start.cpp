// Whether a round starts in a world of its own, and the request for one with the values the composer carries.
#include "shell/round_start.h"

namespace {
bool builtForRound = false;             // this world was built at a round's start
bool starting = false;                  // the round is being started in it now: in place
FreshRound::Carrier carrier = nullptr;  // the composer's values that outlive a round
}  // namespace

namespace FreshRound {

void setCarrier(Carrier c) { carrier = c; }

bool defer(RoundStart how) {
    tu::Session* s = tu::Session::current();
    if (!s || !s->freshRounds() || starting) return false;
    tu::Carry c;
    c.set(kHow, int64_t(how));
    if (carrier) carrier(c);
    s->requestFreshRound(std::move(c));
    return true;
}

bool began() { return builtForRound; }

void reset() { builtForRound = starting = false; }

void markBuilt() { builtForRound = true; }

void setStarting(bool on) { starting = on; }

}  // namespace FreshRound
