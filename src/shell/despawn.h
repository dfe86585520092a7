// Returns a pooled particle effect to its pool when the effect stops.
#pragma once

#include "platform/runtime.h"

class Despawn : public tu::Component {
public:
    TU_COMPONENT(Despawn)
    /// Back to the queue of the pool the object came from; an object from no pool is destroyed (with a log line).
    void OnParticleSystemStopped() override;
};
