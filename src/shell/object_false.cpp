// ObjectFalse: the delayed hide.
#include "shell/object_false.h"

// Activation starts a delayed call of `life` seconds that deactivates the object, so showing it
// again repeats the cycle.
void ObjectFalse::OnEnable() {
    tu::rt().invoke(this, "MakeFalse", life, [this] { MakeFalse(); });
}

void ObjectFalse::MakeFalse() { gameObject()->setActive(false); }

void ObjectFalse::inspect(tu::Inspector& in) {
    in.field("life", life);
    in.op("MakeFalse", [this] { MakeFalse(); });
}
