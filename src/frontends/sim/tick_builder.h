// The tick builder under its old name, kept for callers not yet moved to frontends/midend/tick_builder.h.
#pragma once

#include "frontends/midend/tick_builder.h"

namespace sim {
using tu::midend::TickBuilder;
}  // namespace sim
