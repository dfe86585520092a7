// Verification workers: lease, verify in a child process, record; poll for jobs other servers queued.
#include "server/verify_pool.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "server/replay_check.h"

namespace server {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(250);

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

VerifyPool::VerifyPool(Store& store, PoolSettings settings, std::string owner, std::function<void()> recorded)
    : store_(store), settings_(std::move(settings)), owner_(std::move(owner)), recorded_(std::move(recorded)) {}

VerifyPool::~VerifyPool() { stop(); }

void VerifyPool::start() {
    for (int i = 0; i < settings_.workers; ++i) threads_.emplace_back([this] { loop(); });
}

void VerifyPool::stop() {
    if (threads_.empty()) return;
    stopping_ = true;
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
    store_.releaseLeases(owner_);
}

void VerifyPool::wake() {
    {
        std::lock_guard lock(mutex_);
        ++pending_;
    }
    wake_.notify_one();
}

void VerifyPool::loop() {
    while (!stopping_) {
        if (runOne()) continue;
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, kPoll, [this] { return stopping_ || pending_ > 0; });
        if (pending_ > 0) --pending_;
    }
}

bool VerifyPool::runOne() {
    // The lease outlasts the longest verification, so a live worker is never overtaken by another.
    std::int64_t lease = (settings_.limits.wallSeconds + settings_.leaseMarginSeconds) * 1000LL;
    std::int64_t now = nowMs();
    auto job = store_.claimJob(owner_, now, now + lease);
    if (!job) return false;
    bool retry = false;
    Verdict verdict;
    if (job->attempts > settings_.maxAttempts) {
        verdict = Verdict::refused("the server could not verify this replay");
    } else {
        verdict = verify(*job, retry);
    }
    if (retry) return true;  // the lease runs out and a worker (maybe on another server) tries again
    if (!store_.finishJob(job->id, owner_, verdict, now / 1000)) {
        std::fprintf(stderr, "tierup-server: the verdict on submission %lld was not recorded (lease lost)\n",
                     static_cast<long long>(job->id));
    } else if (verdict.accepted && recorded_) {
        recorded_();
    }
    return true;
}

Verdict VerifyPool::verify(const Job& job, bool& retry) {
    if (settings_.checkRecords) {
        if (auto refused = precheckReplay(job.replay, job.round)) return Verdict::refused(*refused);
    }
    std::string path = settings_.tempDir + "/tierup-replay-XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0 || !writeAll(fd, job.replay)) {
        if (fd >= 0) close(fd);
        std::fprintf(stderr, "tierup-server: cannot write a replay to %s\n", settings_.tempDir.c_str());
        retry = true;
        return {};
    }
    close(fd);
    RunResult run = runVerifier(settings_.verifier, path, settings_.limits);
    unlink(path.c_str());
    auto verdict = judge(run, job, settings_.limits);
    if (!verdict) {
        std::fprintf(stderr, "tierup-server: the verifier %s did not run: %s\n", settings_.verifier.c_str(),
                     run.detail.c_str());
        retry = true;
        return {};
    }
    return *verdict;
}

}  // namespace server
