// PCG32 (O'Neill), XSH-RR output; the board's and the wheel's streams.
#include "platform/random.h"

namespace tu {

namespace {
// Seeded with 1 before anything draws, as a fresh process has them; the wheel's stream is told apart by its
// seed so that the two never run in step.
constexpr uint64_t kWheelSalt = 0x5745454cull;  // "WEEL"
Pcg32 seeded(uint64_t s) {
    Pcg32 p;
    p.seed(s);
    return p;
}
Pcg32 board = seeded(1);
Pcg32 wheel = seeded(1 ^ kWheelSalt);
}  // namespace

void Pcg32::seed(uint64_t s) {
    state = 0;
    inc = (s << 1u) | 1u;
    next();
    state += 0x853c49e6748fea9bULL + s;
    next();
}

uint32_t Pcg32::next() {
    uint64_t old = state;
    state = old * 6364136223846793005ULL + inc;
    uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = uint32_t(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

int32_t Pcg32::range(int32_t a, int32_t b) {
    if (b <= a) return a;
    uint32_t span = uint32_t(int64_t(b) - int64_t(a));
    // Rejection keeps the draw unbiased.
    uint32_t limit = uint32_t(-span) % span;
    uint32_t r;
    do r = next();
    while (r < limit);
    return int32_t(int64_t(a) + int64_t(r % span));
}

float Pcg32::range(float a, float b) {
    double u = double(next()) / 4294967295.0;  // [0, 1] inclusive
    return float(a + (b - a) * u);
}

void Random::seed(uint64_t s) {
    board.seed(s);
    wheel.seed(s ^ kWheelSalt);
}
uint32_t Random::next() { return board.next(); }
int32_t Random::range(int32_t a, int32_t b) { return board.range(a, b); }
float Random::range(float a, float b) { return board.range(a, b); }
Pcg32 Random::state() { return board; }
void Random::restore(const Pcg32& s) { board = s; }

void WheelRandom::seed(uint64_t s) { wheel.seed(s ^ kWheelSalt); }
int32_t WheelRandom::range(int32_t a, int32_t b) { return wheel.range(a, b); }
float WheelRandom::range(float a, float b) { return wheel.range(a, b); }
Pcg32 WheelRandom::state() { return wheel; }
void WheelRandom::restore(const Pcg32& s) { wheel = s; }

}  // namespace tu
