// Per-frame cost and heap allocations of the main scene: the worst board (48 blocks, pairs, coins, a block dragged,
// the merge pass due, effects alive) and steady play. Each benchmark iteration is one runtime frame of 1/60 s,
// timed alone; the board is set up again between windows of frames, outside the timing, so every window measures
// the same situation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "alloc_counter.h"
#include "board_scene.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameBudgetUs = 1e6 / 60.0;  // a 60 Hz frame: 16,667 µs

struct Situation {
    bool drag;            // the block on cell (0, 1), one of a joined pair, is held and circled around its cell
    bool mergeEachFrame;  // the merge pass is due in every frame instead of every 0.1 s of game time
    bool effects;         // merge bursts, flying coin and star, toast, started at each set-up
    bool fullBoard;       // 48 blocks; otherwise the bottom three rows
    int window;           // frames between set-ups
};

void setUp(const Situation& s, bool first) {
    if (s.drag && !first) bench::releasePointer();
    if (s.fullBoard)
        bench::fillBoard();
    else
        bench::fillLowerRows();
    if (s.effects) bench::startEffects();
    if (s.drag) bench::pressCell(0, 1);
}

// Runs the situation one frame per iteration and reports the frame time (mean as the benchmark's time; the slowest
// and the 99th percentile frame, and the share of a 60 Hz frame, as counters) and the heap allocations per frame.
void measureFrames(benchmark::State& state, const Situation& s) {
    bench::startRound();
    if (s.mergeEachFrame) bench::mergePassEveryFrame();
    setUp(s, true);
    std::vector<double> us;
    us.reserve(1 << 20);
    uint64_t allocs = 0, maxAllocs = 0;
    int k = 0;
    bool lost = false;
    for (auto _ : state) {
        if (k == s.window) {
            setUp(s, false);
            tu::drainLog();
            k = 0;
        }
        if (s.drag) bench::holdPointerNear(0, 1, k);
        const uint64_t a0 = bench::allocations();
        const auto t0 = Clock::now();
        tu::rt().frame(1.0 / 60.0);
        const auto t1 = Clock::now();
        const uint64_t a = bench::allocations() - a0;
        allocs += a;
        maxAllocs = std::max(maxAllocs, a);
        const double secs = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(secs);
        if (us.size() < us.capacity()) us.push_back(secs * 1e6);
        lost = lost || GameManager::state != GameState::PLAYING;
        ++k;
    }
    if (lost) state.SkipWithError("the round left PLAYING during the measurement");
    std::sort(us.begin(), us.end());
    const double n = double(state.iterations());
    double sum = 0;
    for (double v : us) sum += v;
    const double mean = us.empty() ? 0 : sum / double(us.size());
    state.counters["mean_us"] = mean;
    state.counters["p99_us"] = us.empty() ? 0 : us[size_t(double(us.size() - 1) * 0.99)];
    state.counters["max_us"] = us.empty() ? 0 : us.back();
    state.counters["budget_share"] = mean / kFrameBudgetUs;
    state.counters["allocs_per_frame"] = n > 0 ? double(allocs) / n : 0;
    state.counters["max_allocs_frame"] = double(maxAllocs);
    bench::endRound();
}

// The worst case as a player meets it: a full board, a joined block dragged, the merge pass due in every frame,
// effects alive. (While a block is held the merge pass returns at once: the board waits for the release.)
void BM_Frame_FullBoardDragMergeDueEffects(benchmark::State& state) {
    measureFrames(state, {true, true, true, true, 30});
}
BENCHMARK(BM_Frame_FullBoardDragMergeDueEffects)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The heaviest merge pass: nothing held, so the pass scans all 48 blocks and runs the gravity pass, every frame,
// with effects alive.
void BM_Frame_FullBoardMergePassEffects(benchmark::State& state) {
    measureFrames(state, {false, true, true, true, 30});
}
BENCHMARK(BM_Frame_FullBoardMergePassEffects)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Steady play: three rows of blocks at rest, the merge pass at its own 0.1 s cadence, the timeline running; no
// tween or object is made. The allocation counters are the ones to read.
void BM_Frame_SteadyPlay(benchmark::State& state) { measureFrames(state, {false, false, false, false, 300}); }
BENCHMARK(BM_Frame_SteadyPlay)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Steady play with one new tween in every frame (a resting block moved to where it stands, 0.05 s, so about three
// run at once): allocations per tween, started and run to its end. Argument 0: a bare tween; 1: with a completion
// that holds two block handles, as the merge slide's does.
void BM_Frame_OneTweenPerFrame(benchmark::State& state) {
    const bool withCompletion = state.range(0) != 0;
    bench::startRound();
    bench::fillLowerRows();
    GameplayControl& gc = bench::board();
    uint64_t allocs = 0;
    int k = 0;
    for (auto _ : state) {
        if (k == 300) {
            bench::fillLowerRows();
            tu::drainLog();
            k = 0;
        }
        Block* b = gc.listAllBlocks.empty() ? nullptr : gc.listAllBlocks[size_t(k) % gc.listAllBlocks.size()].get();
        const uint64_t a0 = bench::allocations();
        const auto t0 = Clock::now();
        if (b && withCompletion) {
            tu::rt().tweenMove(b->gameObject(), b->gameObject()->position(), 0.05f, tu::Ease::OutQuad,
                               [upper = tu::Handle<Block>(b), lower = tu::Handle<Block>(b)] {
                                   benchmark::DoNotOptimize(upper.get());
                                   benchmark::DoNotOptimize(lower.get());
                               });
        } else if (b) {
            tu::rt().tweenMove(b->gameObject(), b->gameObject()->position(), 0.05f, tu::Ease::OutQuad);
        }
        tu::rt().frame(1.0 / 60.0);
        const auto t1 = Clock::now();
        allocs += bench::allocations() - a0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ++k;
    }
    state.counters["allocs_per_tween"] = state.iterations() ? double(allocs) / double(state.iterations()) : 0;
    bench::endRound();
}
BENCHMARK(BM_Frame_OneTweenPerFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
