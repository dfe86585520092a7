// Playing a replay: the headless verifier run as a child process per replay, fenced in CPU time, wall
// time, memory and output, and the judgement of what it reports against the round it claims to be.
//
// The verifier's contract: `VERIFIER --verify FILE` prints one JSON line {"valid", "score", "tier",
// "frames", "seconds", "hash", "seed", "startLevel", "version", "reason", "round", "saved": {"start", "end"}}
// and exits 0 valid, 1 invalid,
// 2 unreadable. A separate process keeps a hostile replay from reaching the server's memory, and lets the
// kernel enforce the CPU limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/store.h"

namespace server {

struct VerifyLimits {
    int cpuSeconds = 5;
    int wallSeconds = 10;
    std::int64_t memoryBytes = 0;     // address-space cap; 0 leaves it to the system (sanitizer builds need much)
    std::int64_t maxFrames = 216000;  // one hour of ticks at 60 a second
    std::size_t maxOutput = 64 * 1024;
};

struct VerifierReport {
    bool valid = false;
    std::int64_t score = 0, tier = 0, frames = 0, startLevel = 0;
    double seconds = 0;
    std::uint64_t seed = 0;  // the game seeds with 64 bits; a round's seed is one of the first 2^32
    std::string hash, version, reason;
    std::string round;                   // the issued round the record names ("" when it names none)
    std::optional<Progress> start, end;  // the saved record at the round's start and end, when reported
};

// Crashed: the verifier failed on its own (a fault, an abort) playing the record. Killed: a signal from outside
// (the OOM killer, an operator) before its CPU cap, which says nothing about the record.
enum class RunStatus { Reported, CpuLimit, WallLimit, Crashed, Killed, NoReport, SpawnFailed };

struct RunResult {
    RunStatus status = RunStatus::SpawnFailed;
    int exitCode = -1;
    VerifierReport report;
    std::string detail;     // what went wrong, for the log
    double cpuSeconds = 0;  // the child's user and system time
};

/// Runs `exe --verify replayPath` under `limits` and reads its report.
RunResult runVerifier(const std::string& exe, const std::string& replayPath, const VerifyLimits& limits);

/// Reads the verifier's JSON line (the last non-empty line of its output).
std::optional<VerifierReport> parseReport(std::string_view output, std::string& error);

/// What a run means for the job: the verdict, or nullopt when the server itself failed and the job should be
/// tried again.
std::optional<Verdict> judge(const RunResult& run, const Job& job, const VerifyLimits& limits);

}  // namespace server
