// The runner under its old name, kept for callers not yet moved to frontends/midend/runner.h.
#pragma once

#include "frontends/midend/runner.h"

namespace sim {
using tu::midend::resolvePath;
using tu::midend::Runner;
}  // namespace sim
