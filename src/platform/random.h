// The game's seedable random generators (PCG32), so a seed and a script replay a round exactly everywhere.
//
// `Random` is the board's generator (lines, tiers, columns); `WheelRandom` is the daily wheel's own, so a spin
// never shifts the board's lines. Both states can be read and restored whole, which is what a replay records.
#pragma once

#include <cstdint>

namespace tu {

/// One PCG32 stream (O'Neill, XSH-RR). Plain data: copying it copies the stream.
struct Pcg32 {
    uint64_t state = 0, inc = 1;
    void seed(uint64_t s);
    uint32_t next();
    int32_t range(int32_t a, int32_t b);  // uniform in [a, b); a when b <= a
    float range(float a, float b);        // uniform in [a, b], both ends included
    bool operator==(const Pcg32&) const = default;
};

class Random {
public:
    static void seed(uint64_t s);
    static int32_t range(int32_t a, int32_t b);  // uniform in [a, b); a when b <= a
    static float range(float a, float b);        // uniform in [a, b], both ends included
    static uint32_t next();
    static Pcg32 state();
    static void restore(const Pcg32& s);
};

class WheelRandom {
public:
    static void seed(uint64_t s);
    static int32_t range(int32_t a, int32_t b);
    static float range(float a, float b);
    static Pcg32 state();
    static void restore(const Pcg32& s);
};

}  // namespace tu
