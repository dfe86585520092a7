// RotateSample: turns by dir times the frame's game time, so it stands still while the time scale is 0.
#include "shell/rotate_sample.h"

void RotateSample::Update() {
    tu::Object* o = gameObject();
    float dt = tu::rt().deltaTime();
    tu::Vec3 e = o->localEuler();
    o->setLocalEuler({e.x + dir.x * dt, e.y + dir.y * dt, e.z + dir.z * dt});
}

void RotateSample::inspect(tu::Inspector& in) {
    in.field("dir.x", dir.x);
    in.field("dir.y", dir.y);
    in.field("dir.z", dir.z);
}
