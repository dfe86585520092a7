// Verification workers: lease, verify in a child process, record; poll for jobs other servers queued.
#include "server/verify_pool.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "server/replay_check.h"

namespace server {
namespace {

// Worker threads drain a job queue kept in the store. Each one loops through runOne, which claims
// a job under a lease, has verify write the replay to a temporary file and play it in a child
// process, then commits the verdict. Failures of the server itself never become a verdict at once:
// they put the job back with a growing wait. The threads share only the mutex-guarded wake count,
// the stop flag and the run of store failures; the store decides who owns a job.
constexpr auto kPoll = std::chrono::milliseconds(250);

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A write may take only part of the data, so the loop resumes after the bytes already taken. An
// interrupted call is repeated, while a return of 0 counts as failure so that the loop cannot
// spin.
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

VerifyPool::VerifyPool(Store& store, PoolSettings settings, std::string owner,
                       std::function<void(std::int64_t)> recorded)
    : store_(store), settings_(std::move(settings)), owner_(std::move(owner)), recorded_(std::move(recorded)) {}

VerifyPool::~VerifyPool() { stop(); }

void VerifyPool::start() {
    for (int i = 0; i < settings_.workers; ++i) threads_.emplace_back([this] { loop(); });
}

// Leases are given back only after the joins, because a worker finishing its last job still
// records the verdict under its lease. A second call finds no threads and returns, so the
// destructor may follow an explicit stop.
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
        // Counted under the mutex so that a wake landing between a worker's empty claim and its
        // wait is still seen by the wait's predicate.
        ++pending_;
    }
    wake_.notify_one();
}

void VerifyPool::loop() {
    while (!stopping_) {
        if (runOne()) continue;
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, storeFailures_ > 0 ? std::chrono::milliseconds(backoffMs(storeFailures_)) : kPoll,
                       [this] { return stopping_ || pending_ > 0; });
        if (pending_ > 0) --pending_;
    }
}

// With the defaults, attempt 1 waits 1000 ms, attempt 2 waits 2000, attempt 9 waits 256000, and
// attempt 10 would reach 512000 but is cut to 300000.
std::int64_t VerifyPool::backoffMs(std::int64_t attempts) const {
    std::int64_t wait = settings_.retryBaseMs;
    for (std::int64_t i = 1; i < attempts && wait < settings_.retryMaxMs; ++i) wait *= 2;
    return std::min(wait, settings_.retryMaxMs);
}

// True sends the loop straight to the next claim; false means there was nothing to take, so the
// worker sleeps.
bool VerifyPool::runOne() {
    // The lease outlasts the longest verification, so a live worker is never overtaken by another.
    std::int64_t lease = (settings_.limits.wallSeconds + settings_.leaseMarginSeconds) * 1000LL;
    std::int64_t now = nowMs();
    bool failed = false;
    auto job = store_.claimJob(owner_, now, now + lease, &failed);
    if (failed) {
        // The database refuses (full, read-only, gone): say so once, then wait longer each time.
        if (storeFailures_++ == 0) std::fprintf(stderr, "tierup-server: cannot take jobs from the database\n");
        return false;
    }
    if (storeFailures_ > 0) std::fprintf(stderr, "tierup-server: taking jobs from the database again\n");
    storeFailures_ = 0;
    if (!job) return false;
    bool retry = false;
    Verdict verdict = verify(*job, retry);
    if (retry) {
        deferOrRefuse(*job);
        return true;
    }
    if (store_.finishJob(job->id, owner_, verdict, nowMs() / 1000)) {
        if (verdict.accepted && recorded_) recorded_(job->id);
    } else if (!store_.deferJob(job->id, owner_, nowMs() + backoffMs(job->attempts))) {
        // Either the lease was lost (another worker has the job) or the database refuses; in both cases the
        // job stays queued and its lease runs out.
        std::fprintf(stderr, "tierup-server: the verdict on submission %lld was not recorded\n",
                     static_cast<long long>(job->id));
    }
    return true;
}

void VerifyPool::deferOrRefuse(const Job& job) {
    std::int64_t now = nowMs();
    // createdAt is in seconds while the clock here is in milliseconds, hence the division.
    if (now / 1000 - job.createdAt > settings_.retryForSeconds) {
        store_.finishJob(job.id, owner_, Verdict::refused("the server could not verify this replay"), now / 1000);
        return;
    }
    store_.deferJob(job.id, owner_, now + backoffMs(job.attempts));
}

Verdict VerifyPool::verify(const Job& job, bool& retry) {
    if (settings_.checkRecords) {
        if (auto refused = precheckReplay(job.replay, job.round)) return Verdict::refused(*refused);
    }
    std::string path = settings_.tempDir + "/tierup-replay-XXXXXX";
    // mkostemp fills in the X's inside `path` itself, so `path` then names the created file.
    // Close-on-exec keeps the descriptor out of children started by other workers.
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
