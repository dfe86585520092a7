// Recent board answers, keyed by the board, the date and the ranks (or the player) asked for; one computation
// per expiry.
#include "server/board_cache.h"

namespace server {

bool BoardCache::freshLocked(const Answer& a) const {
    return a.ready && a.generation == generation_ && std::chrono::steady_clock::now() - a.at <= ttl_;
}

std::optional<std::string> BoardCache::fetch(const std::string& key,
                                             const std::function<std::optional<std::string>()>& compute) {
    if (ttl_.count() <= 0) {
        ++computed_;
        return compute();
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        auto it = answers_.find(key);
        if (it == answers_.end()) break;
        if (freshLocked(it->second)) return it->second.body;
        if (!it->second.computing) break;
        done_.wait(lock);  // another caller is making this answer
    }
    if (answers_.size() >= kMaxAnswers) {
        std::erase_if(answers_, [](const auto& kv) { return !kv.second.computing; });
    }
    Answer& slot = answers_[key];
    slot.computing = true;
    std::uint64_t generation = generation_;
    lock.unlock();
    ++computed_;
    std::optional<std::string> made;
    try {
        made = compute();
    } catch (...) {
        lock.lock();
        answers_[key].computing = false;
        done_.notify_all();
        throw;
    }
    lock.lock();
    Answer& a = answers_[key];  // the map may have been rehashed meanwhile
    a.computing = false;
    if (made) {
        a.body = *made;
        a.at = std::chrono::steady_clock::now();
        a.generation = generation;  // made before a clear: the next caller computes again
        a.ready = true;
    }
    done_.notify_all();
    return made;
}

void BoardCache::clear() {
    std::lock_guard lock(mutex_);
    ++generation_;
}

}  // namespace server
