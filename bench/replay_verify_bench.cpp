// What a record costs its verifier: an honest round played to its loss, beside forged records of many calls (all in
// one tick, or one a frame) that must be refused for about what their size and frames cost, not what the calls would.
#include <benchmark/benchmark.h>

#include <sstream>

#include "frontends/midend/runner.h"
#include "frontends/sim/verify.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

// A round left to lose by itself (no move made): the lines rise, the offer runs out, the lose popup shows.
const tu::Replay& lostRound() {
    static tu::Replay r = [] {
        tu::setLogEcho(false);
        std::vector<tu::Replay> rounds;
        std::ostringstream out, err;
        tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
        tu::midend::Runner::Config cfg;
        cfg.roundEnded = [&](const tu::Replay& rec) { rounds.push_back(rec); };
        tu::midend::Runner runner(out, err, std::move(cfg));
        std::istringstream in("pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 100\n");
        runner.run(in);
        return rounds.at(0);
    }();
    return r;
}

// The round's record with `calls` calls of one operation put in after its first frame: all in that tick, or each
// in a tick of its own with a frame between, the header claiming the frames the stream then holds.
tu::Replay withCalls(int calls, bool spread) {
    tu::Replay r = lostRound();
    std::vector<uint8_t> items;
    const std::string name = "GameplayControl.CreateBoard";
    for (int i = 0; i < calls; ++i) {
        if (i == 0) {
            items.push_back(0x06);
            items.push_back(uint8_t(name.size()));
            items.insert(items.end(), name.begin(), name.end());
        } else {
            items.insert(items.end(), {0x26, 0x00});  // the same name again, by its index
        }
        if (spread) items.insert(items.end(), {0x01, 0x00});  // one idle frame
    }
    // After the first tick: the Load of the round's world and the services' answers its build asked for.
    const std::vector<uint8_t>& s = r.stream;
    size_t at = 3;
    auto skipVar = [&] {
        while (at < s.size() && (s[at] & 0x80)) ++at;
        ++at;
    };
    while (at < s.size()) {
        uint8_t op = s[at] & 0x0f;
        if (op == 0x0a) {
            ++at;
            if ((s[at - 1] >> 4) == 2) skipVar();
        } else if (op == 0x0b) {
            at += 2;
        } else if (op == 0x0c && s[at + 2] == 0) {  // an event without arguments (as the build's are)
            at += 3;
        } else {
            break;
        }
    }
    r.stream.insert(r.stream.begin() + long(at), items.begin(), items.end());
    if (spread) r.header.frames += uint64_t(calls);
    return r;
}

void report(benchmark::State& state, const tu::Replay& r, const sim::Verdict& v) {
    state.counters["record_bytes"] = double(tu::encodeReplay(r).size());
    state.counters["frames_played"] = double(v.frames);
    state.counters["valid"] = v.valid ? 1 : 0;
    state.SetLabel(v.reason.empty() ? "valid" : v.reason.substr(0, 60));
}

void BM_VerifyHonestRound(benchmark::State& state) {
    const tu::Replay& r = lostRound();
    sim::Verdict v;
    for (auto _ : state) v = sim::verifyReplay(r);
    report(state, r, v);
}
BENCHMARK(BM_VerifyHonestRound)->Unit(benchmark::kMillisecond);

void BM_VerifyCallsInOneTick(benchmark::State& state) {
    tu::Replay r = withCalls(int(state.range(0)), false);
    sim::Verdict v;
    for (auto _ : state) v = sim::verifyReplay(r);
    report(state, r, v);
}
BENCHMARK(BM_VerifyCallsInOneTick)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VerifyCallsOneAFrame(benchmark::State& state) {
    tu::Replay r = withCalls(int(state.range(0)), true);
    sim::Verdict v;
    for (auto _ : state) v = sim::verifyReplay(r);
    report(state, r, v);
}
BENCHMARK(BM_VerifyCallsOneAFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
