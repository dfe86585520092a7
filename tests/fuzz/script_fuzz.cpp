// libFuzzer target for the scenario runner's command parser: each input is a script run line by line on the main
// scene. Any line may be refused; none may crash, hang or trip a sanitizer. The runner plays whatever it is told,
// so this harness (not the runner) keeps an input's playing time bounded.
//
// Loading the scene costs far more than a short input plays, so the loaded scene is kept: between inputs the game
// goes back to its menu through its own Home path (board cleared, popups hidden, time scale 1) with a fresh
// preference store, record and scripted services, the seed and the clock as a fresh runner has them; the one
// runner (and its session) lives on. An input that loaded a scene,
// left the main scene, or every kFullResetEvery inputs, gets a freshly loaded one. Replaying one input alone
// (libFuzzer's reproduction) always starts from a fresh load. Because the scene outlives an input, script.options
// turns off libFuzzer's per-input leak check (every input would "leak" the kept scene; the soak checks leaks) and
// its entropic scheduling (its per-input bookkeeping of this target's many features cost more than the input).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "board/gameplay_control.h"
#include "frontends/midend/runner.h"
#include "frontends/midend/tick_builder.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/scripted_services.h"
#include "scenes/main_scene.h"
#include "shell/game_manager.h"

namespace {

constexpr int kFrameBudget = 12;      // frames per input: 0.2 s of play (1.6 s of game time at the top time scale)
constexpr int kFullResetEvery = 256;  // inputs between fresh loads, so leftovers of earlier inputs cannot pile up
constexpr int kMaxLines = 24;         // lines per input
constexpr int kStateCost = 3;         // budget a `dump` or an `expect` takes
constexpr float kMaxTimeScale = 8.f;  // game seconds per real second

// Discards the runner's output (dumps, messages) without formatting cost.
struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> t;
    std::istringstream is(line);
    std::string w;
    while (is >> w) t.push_back(w);
    return t;
}

std::string join(const std::vector<std::string>& t) {
    std::string s;
    for (const auto& w : t) s += (s.empty() ? "" : " ") + w;
    return s;
}

// A number token at most `cap`, the token itself when it is no number (the runner refuses it), or "" when the
// budget is spent.
std::string capped(const std::string& tok, double cap) {
    char* end = nullptr;
    double v = std::strtod(tok.c_str(), &end);
    if (!end || *end || tok.empty()) return tok;
    if (cap <= 0) return "";
    if (!(v <= cap)) return std::to_string(cap);  // also NaN
    return tok;
}

// The line as the runner gets it, its playing time cut to what the budget has left; "" to skip it.
// `frames` and `wait` and `drag` take the budget; the one-frame commands take a frame each, `dump` and `expect`
// kStateCost; `bot` plays whole
// rounds and is left out; `set Time.timeScale` is held to kMaxTimeScale.
std::string bounded(const std::string& raw, int& budget) {
    std::string line = raw;
    auto t = tokens(line.substr(0, line.find('#')));
    if (t.empty()) return line;
    const std::string& cmd = t[0];
    if (cmd == "bot") return "";
    if ((cmd == "frames" || cmd == "wait") && t.size() == 2) {
        const double perUnit = cmd == "frames" ? 1.0 : 60.0;
        t[1] = capped(t[1], std::floor(budget / perUnit * 1000.0) / 1000.0);
        if (t[1].empty()) return "";
        double v = std::strtod(t[1].c_str(), nullptr);
        // The runner reads the number its own way: whatever it makes of the text, charge at most what is left.
        if (std::isfinite(v) && v > 0) budget -= int(std::ceil(std::min(v * perUnit, double(budget))));
        return join(t);
    }
    if (cmd == "drag" && t.size() == 4) {
        t[3] = capped(t[3], std::floor(budget / 60.0 * 1000.0) / 1000.0);
        if (t[3].empty()) return "";
        double v = std::strtod(t[3].c_str(), nullptr);
        budget -= std::isfinite(v) && v > 0 ? int(std::ceil(std::min(v * 60.0, double(budget)))) : 1;
        return join(t);
    }
    if (cmd == "set" && t.size() == 3 && t[1] == "Time.timeScale") {
        t[2] = capped(t[2], kMaxTimeScale);
        return join(t);
    }
    if (cmd == "press" || cmd == "move" || cmd == "release" || cmd == "key" || cmd == "load") {
        if (budget <= 0) return "";
        --budget;
    }
    // A state dump or comparison walks every component, as a few frames do.
    if (cmd == "dump" || cmd == "expect") {
        if (budget < kStateCost) return "";
        budget -= kStateCost;
    }
    return line;
}

std::unique_ptr<tu::PrefStore> freshStore() {
    auto store = std::make_unique<tu::MemoryPrefStore>();
    store->setInt("Tut", 1);  // past the tutorial, so the main scene is the one that plays
    return store;
}

NullBuf nullBuf;
std::ostream sink(&nullBuf);
// Its session owns the process state: one for many inputs. Never destroyed at exit: the statics its session
// tears down (the preference store) may be gone by then; it stays reachable, so no leak is reported.
tu::midend::Runner* runner = nullptr;

// A fresh session (runtime, store, services, seed, clock) and a freshly loaded main scene.
void freshScene() {
    delete runner;
    runner = nullptr;
    tu::midend::Runner::Config cfg;
    cfg.makeStore = freshStore;
    runner = new tu::midend::Runner(sink, sink, cfg);
    runner->runLine("load main", 0);
}

// Back to the menu of the loaded scene, as a fresh script finds it; false when there is no main scene to reuse.
bool lightReset() {
    GameplayControl* gc = GameplayControl::instance;
    if (!runner || !gc || tu::rt().sceneIndex() != scenes::kMainSceneIndex) return false;
    tu::rt().timeScale = 1;
    bool held = runner->pointer().held();
    runner->pointer() = tu::midend::TickBuilder{};
    if (held) runner->runLine("release", 0);  // a pointer left down ends (a frame; none when it is up)
    // That frame may have ended a round and moved the game to a fresh world, whose control is another object.
    gc = GameplayControl::instance;
    if (!gc || tu::rt().sceneIndex() != scenes::kMainSceneIndex) return false;
    // The board cleared, the menu shown, the state MENU; an input that never left the menu has nothing to clear
    // (clearing returns every block to the pool, the dearest step of a reset).
    bool atMenu = GameManager::state == GameState::MENU && gc->listAllBlocks.empty() && !gc->blockSelected;
    if (!atMenu) gc->HomeClick();
    for (int i = 0; i < 5; ++i)
        if (PopupName(i) != PopupName::POPUP_MENU) GameManager::HidePopup(PopupName(i));
    tu::setPrefs(freshStore());
    tu::resetScriptedServices();
    GameManager::dataSave = DataSaveModule{};
    GameManager::state = GameState::MENU;
    runner->runLine("seed 1", 0);
    runner->runLine("clock 2026-01-01T12:00:00", 0);
    tu::drainLog();  // sounds, triggers and service records wait for the next fresh session (kFullResetEvery)
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tu::setLogEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool needFresh = true;
    static int sinceFresh = 0;

    if (needFresh || ++sinceFresh >= kFullResetEvery || !lightReset()) {
        freshScene();
        sinceFresh = 0;
    }
    needFresh = false;
    int budget = kFrameBudget;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int n = 1; n <= kMaxLines && std::getline(in, line); ++n) {
        const std::string cut = bounded(line, budget);
        if (cut.empty()) continue;
        auto t = tokens(cut.substr(0, cut.find('#')));
        // Loading the main scene again is the reset between inputs; any other load leaves it for the next.
        if (t.size() == 2 && t[0] == "load" && t[1] == "main" && lightReset()) continue;
        if (!t.empty() && t[0] == "load") needFresh = true;
        runner->runLine(cut, n);  // a refused line is fine; the next one runs on
    }
    return 0;
}
