// The verifier child process and the judgement of its report: limits hold, and every way a replay can fail
// gives its own reason.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "server/verifier.h"
#include "support/server_harness.h"

namespace {

using namespace server;
using server_test::TempDir;
using server_test::testReplay;

// Covers the way from a replay to a verdict in three parts: reading the verifier's report line,
// judging a run against the job, and running the child under its limits. The first two work on
// hand-made input and start no process. The last writes a replay into a scratch folder and passes
// its path to the test verifier. Each write reuses one file name, so runs sharing a folder must
// follow one another.
std::string writeReplay(const TempDir& dir, const std::string& text) {
    std::string path = dir.path() + "/replay";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The report must be found after a line of other output, and its values must survive the parse.
TEST(ServerVerifier, ReadsTheReportLine) {
    std::string error;
    auto r = parseReport(
        "noise before\n{\"valid\":true,\"score\":120,\"tier\":6,\"frames\":900,\"seconds\":15.0,"
        "\"hash\":\"00ff00ff00ff00ff\",\"seed\":4000000000,\"startLevel\":2,\"version\":\"v\","
        "\"reason\":\"\"}\n",
        error);
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(r->valid);
    EXPECT_EQ(r->score, 120);
    // 4000000000 does not fit a signed 32-bit integer, so a seed read through one would come out
    // wrong.
    EXPECT_EQ(r->seed, 4000000000u);
    EXPECT_EQ(r->frames, 900);
    EXPECT_EQ(r->startLevel, 2);
    // Parsing is strict about types: a string for `valid`, a fractional score or a missing score
    // refuses the whole line.
    for (const char* bad : {"", "not json", "[1,2]", "{\"valid\":\"yes\",\"score\":1,\"seed\":1}",
                            "{\"valid\":true,\"score\":1.5,\"seed\":1}", "{\"valid\":true,\"seed\":1}"}) {
        EXPECT_FALSE(parseReport(bad, error)) << bad;
    }
}

TEST(ServerVerifier, JudgesEachFailureWithItsReason) {
    VerifyLimits limits;
    Job job{1, 1, 77, 100, {}, "round-of-77"};
    // The defaults describe a run that passes, so each row below spells out only what it changes.
    auto reported = [](bool valid, std::int64_t score, std::uint64_t seed, int exit, std::int64_t frames = 60,
                       const char* round = "round-of-77") {
        RunResult r;
        r.status = RunStatus::Reported;
        r.exitCode = exit;
        r.report.round = round;
        r.report.valid = valid;
        r.report.score = score;
        r.report.seed = seed;
        r.report.frames = frames;
        r.report.reason = valid ? "" : "input refused at tick 3";
        return r;
    };
    struct Case {
        RunResult run;
        const char* reason;  // empty: accepted
    };
    // These two runs carry no report; the verdict has to come from the status alone.
    RunResult cpu, crash;
    cpu.status = RunStatus::CpuLimit;
    crash.status = RunStatus::Crashed;
    // The claim of 100 is a floor: 150 and 100 pass, 99 does not. A seed of 77 + 2^32 would equal
    // 77 if cut to 32 bits.
    const Case cases[] = {
        {reported(true, 150, 77, 0), ""},
        {reported(true, 100, 77, 0), ""},
        {reported(true, 99, 77, 0), "not the claimed 100"},
        {reported(true, 150, 78, 0), "not the round's seed 77"},
        {reported(true, 150, 77 + (std::uint64_t(1) << 32), 0), "not the round's seed 77"},  // all 64 bits count
        {reported(false, 150, 77, 1), "invalid: input refused at tick 3"},
        {reported(false, 0, 0, 2), "unreadable"},
        {reported(true, 150, 77, 1), "invalid"},  // an exit code that disagrees with the report is not trusted
        {reported(true, 150, 77, 0, limits.maxFrames + 1), "longer than"},
        {reported(true, 150, 77, 0, 60, "round-of-78"), "this record was played for another round"},
        {reported(true, 150, 77, 0, 60, ""), "this record was played for another round"},
        {cpu, "more than 5 s of CPU"},
        {crash, "could not be played"},
    };
    for (const auto& c : cases) {
        auto v = judge(c.run, job, limits);
        ASSERT_TRUE(v);
        if (*c.reason == '\0') {
            EXPECT_TRUE(v->accepted) << v->reason;
            EXPECT_EQ(v->score, c.run.report.score);  // the board gets the verifier's score, not the claim
        } else {
            EXPECT_FALSE(v->accepted);
            EXPECT_NE(v->reason.find(c.reason), std::string::npos) << v->reason;
        }
    }
    // Here the result is empty, which differs from a verdict with `accepted` false.
    for (RunStatus fault : {RunStatus::SpawnFailed, RunStatus::Killed, RunStatus::WallLimit}) {
        RunResult run;
        run.status = fault;
        EXPECT_FALSE(judge(run, job, limits)) << "a server fault is retried, not held against the player";
    }
}

TEST(ServerVerifier, ChildIsHeldToItsLimits) {
    TempDir dir;
    VerifyLimits limits;
    limits.cpuSeconds = 1;
    limits.wallSeconds = 30;  // a busy machine may take long for one second of CPU; the CPU cap must hit first
    // `limits` is captured by reference, so a change made between runs applies to the next one.
    auto run = [&](const std::string& text) {
        return runVerifier(TIERUP_TEST_VERIFIER, writeReplay(dir, text), limits);
    };

    auto ok = run(testReplay(5, 10));
    EXPECT_EQ(ok.status, RunStatus::Reported);
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.report.seed, 5u);

    EXPECT_EQ(run(testReplay(5, 10, {{"spin", 1}})).status, RunStatus::CpuLimit);
    // Lowered only after the spinning run, which needed the long wall time to reach its CPU cap.
    limits.wallSeconds = 1;
    auto start = std::chrono::steady_clock::now();
    // A sleeper uses next to no CPU, so only the wall clock can end it. Left alone it would sleep
    // for ten minutes, far beyond the bound checked below.
    EXPECT_EQ(run(testReplay(5, 10, {{"sleep-ms", 600000}})).status, RunStatus::WallLimit);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the sleeper was not killed";

    EXPECT_EQ(run(testReplay(5, 10, {{"crash", 1}})).status, RunStatus::Crashed);
    // Text without the format's first line still gets a report, with exit code 2.
    EXPECT_EQ(run("garbage").exitCode, 2);
    // The replay file exists here, so the missing program is the only thing that can fail.
    EXPECT_EQ(runVerifier(dir.path() + "/no-such-verifier", writeReplay(dir, "x"), limits).status,
              RunStatus::SpawnFailed);
}

}  // namespace
