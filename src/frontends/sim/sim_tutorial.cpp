// The runner's view of the tutorial scene (filled in when the tutorial controller exists).
#include "frontends/sim/sim_state.h"

namespace sim {

void addTutorialState(nlohmann::json&) {}

}  // namespace sim
