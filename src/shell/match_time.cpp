// Match timer routine and focus handling.
#include "shell/match_time.h"

#include <cstdint>

// Counts whole seconds in a coroutine reached through one stored handle. A start zeroes the count
// and replaces a running routine, since two would each add a second; regaining focus restarts the
// routine but keeps the count.
void MatchTime::startTime() {
    count_ = 0;
    if (calculateTime) tu::StopCoroutine(calculateTime);
    calculateTime = tu::StartCoroutine(this, Counting());
}

int32_t MatchTime::stopTime() {
    tu::StopCoroutine(calculateTime);
    return count_;
}

void MatchTime::OnApplicationFocus(bool focused) {
    tu::StopCoroutine(calculateTime);
    // The one-second wait begins anew: focus lost after 2.7 s of counting leaves 2 and drops the
    // 0.7.
    if (focused) calculateTime = tu::StartCoroutine(this, Counting());
}

tu::Routine MatchTime::Counting() {
    co_await tu::EndOfFrame{};
    for (;;) {
        co_await tu::WaitSeconds{1};
        if (count_ < INT32_MAX) ++count_;
    }
}

void MatchTime::inspect(tu::Inspector& in) {
    in.op("StartTime", [] { StartTime(); });
    in.op("StopTime", [] { StopTime(); });
    in.op("startTime", [this] { startTime(); });
    in.op("stopTime", [this] { stopTime(); });
    in.field("count", count_);
}
