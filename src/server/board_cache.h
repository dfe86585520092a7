// Recent board answers, so that a crowd reading the board costs one computation a second instead of one each.
// An answer is kept at most `ttl` and dropped at once when the boards change. When an answer runs out, one
// caller computes the next while the others asking for it wait for that one (single flight), so an expiry
// never sets every thread computing the same answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class BoardCache {
public:
    explicit BoardCache(std::chrono::milliseconds ttl) : ttl_(ttl) {}
    /// The kept answer for `key`, or the one `compute` makes (computed once however many ask at a time);
    /// nullopt when `compute` fails.
    std::optional<std::string> fetch(const std::string& key,
                                     const std::function<std::optional<std::string>()>& compute);
    void clear();
    /// How many answers were computed so far (the single flight's own measure).
    std::uint64_t computed() const { return computed_; }

private:
    struct Answer {
        std::string body;
        std::chrono::steady_clock::time_point at;
        std::uint64_t generation = 0;
        bool ready = false, computing = false;
    };
    static constexpr std::size_t kMaxAnswers = 4096;  // distinct boards, dates, ranges and players

    bool freshLocked(const Answer& a) const;

    std::chrono::milliseconds ttl_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::unordered_map<std::string, Answer> answers_;
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> computed_{0};
};

}  // namespace server
