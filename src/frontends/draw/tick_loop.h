// The tick loop under its old name, kept for callers not yet moved to frontends/midend/tick_loop.h.
#pragma once

#include "frontends/midend/tick_loop.h"

namespace tu::draw {
using midend::TickLoop;
}  // namespace tu::draw
