// Recent board answers, keyed by the board, the date and the ranks asked for.
#include "server/board_cache.h"

namespace server {

std::optional<std::string> BoardCache::get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(key);
    if (it == answers_.end() || std::chrono::steady_clock::now() - it->second.at > ttl_) return std::nullopt;
    return it->second.body;
}

void BoardCache::put(const std::string& key, std::string body) {
    if (ttl_.count() <= 0) return;
    std::lock_guard lock(mutex_);
    if (answers_.size() >= kMaxAnswers) answers_.clear();
    answers_[key] = Answer{std::move(body), std::chrono::steady_clock::now()};
}

void BoardCache::clear() {
    std::lock_guard lock(mutex_);
    answers_.clear();
}

}  // namespace server
