// The benchmarks' scene set-ups (see board_scene.h).
#include "board_scene.h"

#include <cmath>
#include <ostream>
#include <streambuf>

#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "shell/game_manager.h"
#include "shell/simple_pool.h"

namespace bench {

namespace {

// Starts the game in this process for the benchmarks and puts its board, pointer, effects and
// merge timer into known states. startRound has to come first, because the other set-ups act on
// the GameplayControl instance and the runtime it leaves behind. The runner writes to a stream
// that drops its output while reporting success, so the stream never enters a failed state.
struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

NullBuf g_null;
std::ostream g_sink(&g_null);
std::unique_ptr<tu::midend::Runner> g_runner;

// Cells are one unit apart and the 6 by 8 board is centred on the origin: (0, 0) maps to (-2.5,
// -3.5) and (5, 7) to (2.5, 3.5).
tu::Vec2 cellCentre(int x, int y) { return {float(x) - 2.5f, float(y) - 3.5f}; }

// No two vertical neighbours (the merge pass looks down) share an ID, nor do two horizontal ones.
int patternId(int x, int y) { return (x + 2 * y) % 5; }

}  // namespace

tu::midend::Runner& startRound() {
    g_runner.reset();
    tu::rt().reset();
    tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    tu::prefs().setInt("Tut", 1);
    g_runner = std::make_unique<tu::midend::Runner>(g_sink, g_sink);
    g_runner->runLine("load main", 1);
    g_runner->runLine("call PopupMenu.StartPlay", 2);
    g_runner->runLine("wait 0.5", 3);
    tu::drainLog();
    if (!GameplayControl::instance || GameManager::state != GameState::PLAYING) {
        tu::logError("bench: the main scene did not start a round");
        std::abort();
    }
    return *g_runner;
}

GameplayControl& board() { return *GameplayControl::instance; }

void endRound() {
    g_runner.reset();
    tu::rt().reset();
    tu::drainLog();
}

void fillBoard() {
    GameplayControl& gc = board();
    gc.fixtureClear();
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 8; ++y) gc.fixtureBlock(x, y, patternId(x, y), (x + 3 * y) % 5 == 0);
    // Two rows of three give the six pairs; (0, 1) is the cell the drag benchmark presses.
    for (int y : {1, 4})
        for (int x : {0, 2, 4}) gc.fixturePair(x, y);
    gc.TimerReset();
    tu::drainLog();
}

void fillLowerRows() {
    GameplayControl& gc = board();
    gc.fixtureClear();
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y) gc.fixtureBlock(x, y, patternId(x, y), false);
    gc.TimerReset();
    tu::drainLog();
}

void pressCell(int x, int y) {
    tu::Input& in = tu::rt().input();
    in.pointer = cellCentre(x, y);
    in.pointerDown = true;
    in.pointerHeld = true;
    tu::rt().frame(1.0 / 60.0);
}

void releasePointer() {
    tu::Input& in = tu::rt().input();
    in.pointerUp = true;
    in.pointerHeld = false;
    tu::rt().frame(1.0 / 60.0);
}

// Only sets the input and leaves the frame to the caller, which times it. Each k turns the point
// by 0.7 radians, so a circle takes about nine frames.
void holdPointerNear(int x, int y, int k) {
    tu::Input& in = tu::rt().input();
    const float a = float(k) * 0.7f;
    tu::Vec2 c = cellCentre(x, y);
    in.pointer = {c.x + 0.6f * std::cos(a), c.y + 0.6f * std::sin(a)};
    in.pointerHeld = true;
}

void startEffects() {
    GameplayControl& gc = board();
    for (int i = 0; i < 4; ++i) {
        tu::Vec2 c = cellCentre(i + 1, 2 + i);
        SimplePool::Spawn(gc.prefapsDatabase.mergeEffect.get(), tu::Vec3{c.x, c.y, 0}, 0);
    }
    gc.CoinMovingFun(tu::Vec3{0, 0, 0});
    gc.StarMoveFun(tu::Vec3{1, 1, 0});
    gc.ToastMessageShow("Not enough coins");
    tu::drainLog();
}

void mergePassEveryFrame() {
    GameplayControl* gc = &board();
    // The existing schedule goes first, or the pass would stay due on its old cadence as well.
    tu::rt().cancelInvoke(gc, "AllBlockMerge");
    // A period far below the frame time: the runtime runs a due call once per frame, so it runs every frame.
    tu::rt().invokeRepeating(gc, "AllBlockMerge", 0.f, 0.001f, [gc] { gc->AllBlockMerge(); });
}

}  // namespace bench
