// Token buckets keyed by a client (an address or a player's token): who may send how much, per second.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
public:
    /// `perSecond` requests a second on average, `burst` at once; `perSecond` 0 lets everything through.
    RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
    bool allow(const std::string& key);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    void pruneLocked(std::chrono::steady_clock::time_point now);

    double rate_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
