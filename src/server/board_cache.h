// Recent board answers, so that a crowd reading the board costs one query a second instead of one each.
// An answer is kept at most `ttl` (entries verified by other servers on the same database show within it) and
// dropped at once when this server records an entry.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class BoardCache {
public:
    explicit BoardCache(std::chrono::milliseconds ttl) : ttl_(ttl) {}
    std::optional<std::string> get(const std::string& key);
    void put(const std::string& key, std::string body);
    void clear();

private:
    struct Answer {
        std::string body;
        std::chrono::steady_clock::time_point at;
    };
    static constexpr std::size_t kMaxAnswers = 512;  // distinct boards, dates and ranges

    std::chrono::milliseconds ttl_;
    std::mutex mutex_;
    std::unordered_map<std::string, Answer> answers_;
};

}  // namespace server
