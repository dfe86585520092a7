// The runner's state and script pieces under their old names, kept for callers not yet moved to
// frontends/midend/state.h.
#pragma once

#include "frontends/midend/state.h"
#include "frontends/sim/runner.h"

namespace sim {
using tu::midend::addBoardState;
using tu::midend::addInspectedState;
using tu::midend::addServicesState;
using tu::midend::addTutorialState;
using tu::midend::buildState;
using tu::midend::CallArg;
using tu::midend::callOperation;
using tu::midend::cellGrid;
using tu::midend::cellXY;
using tu::midend::round3;
using tu::midend::runFixture;
using tu::midend::scriptService;
using tu::midend::setBoardField;
using tu::midend::setField;
using tu::midend::toggleNeedsTap;
}  // namespace sim
