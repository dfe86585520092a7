// The match timer: whole seconds of game time since a round started (paused with the game, stopped on focus loss).
#pragma once

#include "platform/runtime.h"

class MatchTime : public tu::Component {
public:
    TU_COMPONENT(MatchTime)
    static inline MatchTime* instance = nullptr;
    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
    void startTime();
    int32_t stopTime();
    static void StartTime() {
        if (instance) instance->startTime();
    }
    static int32_t StopTime() { return instance ? instance->stopTime() : 0; }
    void OnApplicationFocus(bool focused) override;
    int32_t count() const { return count_; }
    void inspect(tu::Inspector& in) override;

private:
    tu::Routine Counting();
    int32_t count_ = 0;
    tu::RoutineHandle calculateTime;
};
