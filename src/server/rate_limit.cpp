// Token buckets: refilled by elapsed time, so a client that keeps to its rate is never refused.
#include "server/rate_limit.h"

#include <algorithm>

namespace server {

// Enough clients to fill a server's memory are not kept: past this, full buckets (idle clients) are forgotten.
constexpr std::size_t kMaxBuckets = 100000;

bool RateLimiter::allow(const std::string& key) {
    if (rate_ <= 0) return true;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMaxBuckets) pruneLocked(now);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        double elapsed = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
        b.at = now;
    }
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

void RateLimiter::pruneLocked(std::chrono::steady_clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& kv) {
        double elapsed = std::chrono::duration<double>(now - kv.second.at).count();
        return kv.second.tokens + elapsed * rate_ >= burst_;
    });
}

}  // namespace server
