// libFuzzer target for the scenario runner's command parser: each input is a script run line by line on a freshly
// loaded main scene. Any line may be refused; none may crash, hang or trip a sanitizer. The runner plays whatever
// it is told, so this harness (not the runner) keeps an input's playing time bounded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "frontends/sim/runner.h"
#include "platform/log.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/runtime.h"

namespace {

constexpr int kFrameBudget = 300;     // frames per input: 5 s of play (40 s of game time at the top time scale)
constexpr int kMaxLines = 64;         // lines per input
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
// `frames` and `wait` and `drag` take the budget; the one-frame commands take a frame each; `bot` plays whole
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
        if (std::isfinite(v) && v > 0) budget -= int(std::ceil(v * perUnit));
        return join(t);
    }
    if (cmd == "drag" && t.size() == 4) {
        t[3] = capped(t[3], std::floor(budget / 60.0 * 1000.0) / 1000.0);
        if (t[3].empty()) return "";
        double v = std::strtod(t[3].c_str(), nullptr);
        budget -= std::isfinite(v) && v > 0 ? int(std::ceil(v * 60.0)) : 1;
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
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tu::setLogEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NullBuf nullBuf;
    static std::ostream sink(&nullBuf);

    tu::rt().reset();
    auto store = std::make_unique<tu::MemoryPrefStore>();
    store->setInt("Tut", 1);  // past the tutorial, so the main scene is the one that plays
    tu::setPrefs(std::move(store));
    tu::drainLog();
    {
        sim::Runner runner(sink, sink);
        runner.runLine("load main", 0);
        int budget = kFrameBudget;
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        std::string line;
        for (int n = 1; n <= kMaxLines && std::getline(in, line); ++n) {
            const std::string cut = bounded(line, budget);
            if (!cut.empty()) runner.runLine(cut, n);  // a refused line is fine; the next one runs on
        }
    }
    tu::drainLog();
    return 0;
}
