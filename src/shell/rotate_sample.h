// Spins its object continuously about its own axes, in degrees per second of game time.
#pragma once

#include "platform/runtime.h"

class RotateSample : public tu::Component {
public:
    TU_COMPONENT(RotateSample)
    tu::Vec3 dir{};  // degrees per second about the object's own x, y and z axes
    void Update() override;
    void inspect(tu::Inspector& in) override;
};
