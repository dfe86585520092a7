// The verifier child process: spawned with limits, watched against a wall clock, its report judged.
#include "server/verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>

namespace server {
namespace {

// Runs between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeVerifier(const char* exe, char* const argv[], int out, pid_t parent, const VerifyLimits& l) {
    // The kernel ties this signal to the thread that forked, not to the whole server, so that
    // thread must stay alive while the child runs; runVerifier sees to that by waiting for the
    // child before it returns.
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a killed server leaves no verifier running
    // If the server died before the line above took effect, no death signal will come. The child
    // has a new parent by then, so the pid taken before the fork no longer matches and it gives
    // up.
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    // The soft limit raises SIGXCPU and the hard limit, one second later, SIGKILL: with cpuSeconds
    // 5 that is at 5 s and 6 s of CPU time. runVerifier reads either signal as CpuLimit.
    rlimit cpu{static_cast<rlim_t>(l.cpuSeconds), static_cast<rlim_t>(l.cpuSeconds + 1)};
    setrlimit(RLIMIT_CPU, &cpu);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    if (l.memoryBytes > 0) {
        rlimit as{static_cast<rlim_t>(l.memoryBytes), static_cast<rlim_t>(l.memoryBytes)};
        setrlimit(RLIMIT_AS, &as);
    }
    // The copies made by dup2 do not inherit close-on-exec, so the pipe's write end survives exec
    // as standard output. Standard error is discarded, so only standard output can carry a report.
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    // This has to follow the dup2 calls, because it also closes the original descriptors they copy
    // from.
    close_range(3, ~0U, 0);  // the server's sockets and database files stay out of the child
    execv(exe, argv);
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the server, and 127 without a report becomes SpawnFailed in runVerifier.
    _exit(127);
}

// Reads the child's output until it closes, the cap is reached or the deadline passes.
bool readUntil(int fd, std::string& out, std::size_t cap, std::chrono::steady_clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        // Worked out afresh on each turn, so neither an interrupted poll nor output that trickles
        // in can stretch the deadline. The cast drops fractions, so less than a millisecond left
        // counts as none.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that every copy of the write end is closed, the normal end of a run.
        if (n <= 0) return true;
        // Output past the cap is still read but dropped, so the child never blocks on a full pipe.
        // With a cap of 65536 and 65000 bytes held, a read of 4096 adds 536.
        if (out.size() < cap) out.append(buffer, std::min(static_cast<std::size_t>(n), cap - out.size()));
    }
}

}  // namespace

RunResult runVerifier(const std::string& exe, const std::string& replayPath, const VerifyLimits& limits) {
    RunResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.detail = "pipe failed";
        return result;
    }
    std::string flag = "--verify";
    char* argv[] = {const_cast<char*>(exe.c_str()), flag.data(), const_cast<char*>(replayPath.c_str()), nullptr};
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) becomeVerifier(exe.c_str(), argv, fds[1], parent, limits);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        result.detail = "fork failed";
        return result;
    }
    setpgid(pid, pid);  // both sides set it, so the kill below reaches the group whichever runs first
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    std::string output;
    bool finished = readUntil(fds[0], output, limits.maxOutput, deadline);
    close(fds[0]);
    if (!finished) kill(-pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!finished) {
        result.status = RunStatus::WallLimit;
        result.detail = "the wall-time cap came after " + std::to_string(result.cpuSeconds) + " s of CPU";
    } else if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        // The kernel enforces the cap with SIGXCPU, then SIGKILL at the hard limit a second later: a SIGKILL
        // before the child used its CPU time came from outside.
        bool ownFault = sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
                        sig == SIGSYS || sig == SIGTRAP;
        if (sig == SIGXCPU || (sig == SIGKILL && result.cpuSeconds >= limits.cpuSeconds)) {
            result.status = RunStatus::CpuLimit;
        } else {
            result.status = ownFault ? RunStatus::Crashed : RunStatus::Killed;
        }
        result.detail = "signal " + std::to_string(sig);
    } else {
        result.exitCode = WEXITSTATUS(status);
        auto report = parseReport(output, result.detail);
        result.status = report ? RunStatus::Reported : RunStatus::NoReport;
        if (result.exitCode == 127 && !report) result.status = RunStatus::SpawnFailed;
        if (report) result.report = *report;
    }
    return result;
}

std::optional<VerifierReport> parseReport(std::string_view output, std::string& error) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
        output.remove_suffix(1);
    }
    auto nl = output.rfind('\n');
    std::string_view line = nl == std::string_view::npos ? output : output.substr(nl + 1);
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "the verifier printed no JSON report";
        return std::nullopt;
    }
    auto integer = [&](const char* k) { return j.contains(k) && j[k].is_number_integer(); };
    if (!j.contains("valid") || !j["valid"].is_boolean() || !integer("score") || !integer("seed")) {
        error = "the verifier's report lacks valid, score or seed";
        return std::nullopt;
    }
    VerifierReport r;
    r.valid = j["valid"].get<bool>();
    r.score = j["score"].get<std::int64_t>();
    r.seed = j["seed"].get<std::uint64_t>();
    if (integer("tier")) r.tier = j["tier"].get<std::int64_t>();
    if (integer("frames")) r.frames = j["frames"].get<std::int64_t>();
    if (integer("startLevel")) r.startLevel = j["startLevel"].get<std::int64_t>();
    if (j.contains("seconds") && j["seconds"].is_number()) r.seconds = j["seconds"].get<double>();
    if (j.contains("hash") && j["hash"].is_string()) r.hash = j["hash"].get<std::string>();
    if (j.contains("version") && j["version"].is_string()) r.version = j["version"].get<std::string>();
    if (j.contains("reason") && j["reason"].is_string()) r.reason = j["reason"].get<std::string>().substr(0, 200);
    if (j.contains("round") && j["round"].is_string()) r.round = j["round"].get<std::string>();
    if (j.contains("saved") && j["saved"].is_object()) {
        const auto& saved = j["saved"];
        if (saved.contains("start")) r.start = Progress::fromJson(saved["start"]);
        if (saved.contains("end")) r.end = Progress::fromJson(saved["end"]);
    }
    return r;
}

std::optional<Verdict> judge(const RunResult& run, const Job& job, const VerifyLimits& limits) {
    auto reject = [](std::string why) { return Verdict::refused(std::move(why)); };
    switch (run.status) {
        case RunStatus::SpawnFailed:
        case RunStatus::Killed:
        // The verifier reads no input and waits on nothing, so a record can cost it only CPU time, which the
        // kernel's cap bounds; reaching the wall-time cap first means the machine was too busy to give it that
        // time. That is the server's state, not the record's: the job waits and is tried again.
        case RunStatus::WallLimit:
            return std::nullopt;
        case RunStatus::CpuLimit:
            return reject("verification used more than " + std::to_string(limits.cpuSeconds) + " s of CPU");
        case RunStatus::Crashed:
            return reject("the replay could not be played (" + run.detail + ")");
        case RunStatus::NoReport:
            return reject("the replay could not be played (" + run.detail + ")");
        case RunStatus::Reported:
            break;
    }
    const VerifierReport& r = run.report;
    std::string why = r.reason.empty() ? std::string() : ": " + r.reason;
    if (run.exitCode == 2) return reject("the replay is unreadable" + why);
    if (run.exitCode != 0 || !r.valid) return reject("the replay is invalid" + why);
    if (r.round != job.round) return reject("this record was played for another round");
    if (r.seed != job.seed) {
        return reject("the replay used seed " + std::to_string(r.seed) + ", not the round's seed " +
                      std::to_string(job.seed));
    }
    if (r.frames > limits.maxFrames) {
        return reject("the replay is longer than " + std::to_string(limits.maxFrames) + " ticks");
    }
    if (r.score < job.claimed) {
        return reject("the replay reaches " + std::to_string(r.score) + ", not the claimed " +
                      std::to_string(job.claimed));
    }
    return Verdict{true, "", r.score, r.tier, r.frames, r.start, r.end, r.startLevel};
}

}  // namespace server
