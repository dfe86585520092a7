// Simulation speed: ten minutes of game time played through the scenario runner's own commands (presses, drags,
// releases and waits, and the popup controls a player uses when a round ends), reported as game seconds per wall
// second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "board_scene.h"
#include "frontends/sim/soak.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"

namespace {

constexpr double kPlaySeconds = 600;

std::string fmt(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", double(v));
    return b;
}

struct Played {
    double gameSeconds = 0;
    uint64_t frames = 0;
    int roundsEnded = 0;
    int commands = 0;
};

// One player's ten minutes. Its choices come from its own seeded generator, so every run plays the same game.
Played playTenMinutes(tu::midend::Runner& r) {
    std::mt19937 rng(2026);
    Played p;
    const double t0 = tu::rt().time();
    const uint64_t f0 = tu::rt().frameCount();
    int line = 0;
    auto run = [&](const std::string& cmd) {
        ++p.commands;
        r.runLine(cmd, ++line);
    };
    while (tu::rt().time() - t0 < kPlaySeconds) {
        // A popup's control starts its screen change; the wait lets it run (the controls do nothing meanwhile).
        switch (GameManager::state) {
            case GameState::MENU:
                run("call PopupMenu.StartPlay");
                run("wait 1");
                break;
            case GameState::CONTINUE:
                run("call PopupContinue.NoThank");
                run("wait 1");
                break;
            case GameState::LOSE:
                ++p.roundsEnded;
                run("call PopupLose.Play");
                run("wait 1");
                break;
            case GameState::PAUSING:
                run("call PopupPause.Continue");
                run("wait 1");
                break;
            default: {
                auto blocks = sim::boardBlocks();
                if (!blocks.empty()) {
                    const sim::BlockView& b = blocks[rng() % blocks.size()];
                    const float tx = float(int(rng() % 6)) - 2.5f;
                    run("press " + fmt(b.x) + " " + fmt(b.y));
                    run("drag " + fmt(tx) + " " + fmt(b.y + 0.4f) + " 0.25");
                    run("release");
                }
                run("wait 0.8");
            }
        }
        tu::drainLog();
    }
    p.gameSeconds = tu::rt().time() - t0;
    p.frames = tu::rt().frameCount() - f0;
    return p;
}

void BM_Sim_TenMinutesOfPlay(benchmark::State& state) {
    Played total;
    double wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tu::midend::Runner& r = bench::startRound();
        state.ResumeTiming();
        const auto w0 = std::chrono::steady_clock::now();
        Played p = playTenMinutes(r);
        const auto w1 = std::chrono::steady_clock::now();
        const double secs = std::chrono::duration<double>(w1 - w0).count();
        state.SetIterationTime(secs);
        wall += secs;
        total.gameSeconds += p.gameSeconds;
        total.frames += p.frames;
        total.roundsEnded += p.roundsEnded;
        total.commands += p.commands;
        state.PauseTiming();
        bench::endRound();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["game_s_per_wall_s"] = wall > 0 ? total.gameSeconds / wall : 0;
    state.counters["frames_per_wall_s"] = wall > 0 ? double(total.frames) / wall : 0;
    state.counters["rounds_ended"] = double(total.roundsEnded) / n;
    state.counters["commands"] = double(total.commands) / n;
}
BENCHMARK(BM_Sim_TenMinutesOfPlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
