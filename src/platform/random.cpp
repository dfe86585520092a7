// PCG32 (O'Neill), XSH-RR output.
#include "platform/random.h"

namespace tu {

namespace {
uint64_t state = 0, inc = 0;
bool seeded = false;
}  // namespace

void Random::seed(uint64_t s) {
    state = 0;
    inc = (s << 1u) | 1u;
    seeded = true;
    next();
    state += 0x853c49e6748fea9bULL + s;
    next();
}

uint32_t Random::next() {
    if (!seeded) seed(1);
    uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int32_t Random::range(int32_t a, int32_t b) {
    if (b <= a) return a;
    uint32_t span = uint32_t(int64_t(b) - int64_t(a));
    // Rejection keeps the draw unbiased.
    uint32_t limit = uint32_t(-span) % span;
    uint32_t r;
    do r = next();
    while (r < limit);
    return int32_t(int64_t(a) + int64_t(r % span));
}

float Random::range(float a, float b) {
    double u = double(next()) / 4294967295.0;  // [0, 1] inclusive
    return float(a + (b - a) * u);
}

}  // namespace tu
