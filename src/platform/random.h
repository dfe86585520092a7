// The game's one seedable random generator (PCG32), so a seed and a script replay a round exactly everywhere.
#pragma once

#include <cstdint>

namespace tu {

class Random {
public:
    static void seed(uint64_t s);
    static int32_t range(int32_t a, int32_t b);  // uniform in [a, b); a when b <= a
    static float range(float a, float b);        // uniform in [a, b], both ends included
    static uint32_t next();
};

}  // namespace tu
