// Hides its object a set time after each time it is shown (the toast, for one).
#pragma once

#include "platform/runtime.h"

class ObjectFalse : public tu::Component {
public:
    TU_COMPONENT(ObjectFalse)
    float life = 1;  // game seconds the object stays shown; set on the object

    /// Every activation schedules one more "MakeFalse"; nothing cancels a scheduled one.
    void OnEnable() override;
    void MakeFalse();
    void inspect(tu::Inspector& in) override;
};
