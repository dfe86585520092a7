// The verification workers: threads that lease queued submissions from the store, play each replay in a
// verifier child process and record the verdict. Several servers on one PostgreSQL share the queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/store.h"
#include "server/verifier.h"

namespace server {

struct PoolSettings {
    std::string verifier;  // path of the verifier program
    std::string tempDir;   // where a replay is written for the verifier to read
    VerifyLimits limits;
    int workers = 2;
    // A job the server failed to verify (the verifier missing or killed from outside, the temp folder or the
    // database full) waits and is tried again, the wait doubling from `retryBaseMs` up to `retryMaxMs`; only
    // one still failing `retryForSeconds` after it was submitted is refused.
    std::int64_t retryBaseMs = 1000, retryMaxMs = 300000;
    std::int64_t retryForSeconds = 86400;
    int leaseMarginSeconds = 15;  // a lease lasts the wall-time cap plus this
    bool checkRecords = true;     // read each record's header first (off only for a verifier of another format)
};

class VerifyPool {
public:
    /// `recorded` is called with the entry after an accepting verdict is committed (from a worker thread).
    VerifyPool(Store& store, PoolSettings settings, std::string owner, std::function<void(std::int64_t)> recorded);
    ~VerifyPool();
    void start();
    /// Lets the running verifications finish and gives back the leases of jobs not yet started.
    void stop();
    /// A job was queued here: a sleeping worker looks at once instead of at its next poll.
    void wake();
    const std::string& owner() const { return owner_; }

private:
    void loop();
    bool runOne();
    Verdict verify(const Job& job, bool& retry);
    void deferOrRefuse(const Job& job);
    std::int64_t backoffMs(std::int64_t attempts) const;

    Store& store_;
    PoolSettings settings_;
    std::string owner_;
    std::function<void(std::int64_t)> recorded_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    int pending_ = 0;
    std::atomic<std::int64_t> storeFailures_{0};  // claims refused by the database in a row
    std::vector<std::thread> threads_;
};

}  // namespace server
