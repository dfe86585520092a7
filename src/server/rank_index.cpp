// The in-memory boards: order-statistic trees filled from the database and refreshed from its newest entries.
#include "server/rank_index.h"

#include <cstdio>

namespace server {
namespace {

// How far back a refresh reads before the previous one started: commits that were still in flight then, and
// another server's clock a little behind ours.
constexpr std::int64_t kOverlapSeconds = 5;
// A page shorter than this ends the load: 45,000 entries come as 20,000, 20,000 and 5,000.
constexpr std::int64_t kLoadPage = 20000;

std::int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool RankIndex::load(std::string& error) {
    std::lock_guard serial(refreshing_);
    // Taken before the first page is read, so entries recorded while the load runs are read again
    // by the first refresh.
    std::int64_t since = wallSeconds() - kOverlapSeconds;
    std::int64_t after = 0;
    for (;;) {
        auto page = store_.entriesAfter(after, kLoadPage);
        if (!page) {
            error = "cannot read the board's entries";
            return false;
        }
        {
            // Locked for one page at a time, and not while the database is read, so readers of the
            // boards wait only briefly.
            std::unique_lock lock(mutex_);
            for (const auto& e : *page) takeLocked(e);
        }
        // Must come before back(): when the count is an exact multiple of the page size, the last
        // page is empty.
        if (static_cast<std::int64_t>(page->size()) < kLoadPage) break;
        after = page->back().entry;
    }
    sinceSeconds_ = since;
    return true;
}

RankIndex::~RankIndex() {
    {
        // Setting the flag under the mutex keeps the follower from missing the wake-up between
        // testing the flag and going to sleep. The join then keeps the members alive until the
        // thread has finished with them.
        std::lock_guard lock(followMutex_);
        stopping_ = true;
    }
    followWake_.notify_all();
    if (follower_.joinable()) follower_.join();
}

void RankIndex::follow(std::function<void()> changed) {
    // Without a positive interval there is no thread, and freshen() refreshes on the caller's
    // thread instead. A second call does nothing while a follower exists.
    if (ttl_.count() <= 0 || follower_.joinable()) return;
    follower_ = std::thread([this, changed = std::move(changed)] {
        std::unique_lock lock(followMutex_);
        while (!followWake_.wait_for(lock, ttl_, [this] { return stopping_; })) {
            // Released during the refresh and the callback, so neither runs under followMutex_; a
            // stop set meanwhile is seen by the next wait_for, which tests the flag before
            // sleeping.
            lock.unlock();
            if (refresh() && changed) changed();
            lock.lock();
        }
    });
}

bool RankIndex::addRecorded(std::int64_t entry) {
    // Asks for the first entry after entry - 1. If the wanted one is not there, a later one may
    // come back, hence the comparison of ids.
    auto rows = store_.entriesAfter(entry - 1, 1);
    if (!rows || rows->empty() || rows->front().entry != entry) return false;
    return add(rows->front());
}

bool RankIndex::add(const RankedEntry& e) {
    std::unique_lock lock(mutex_);
    return takeLocked(e);
}

// The caller holds mutex_ exclusively. The score is negated so that higher scores sort first: 900
// becomes -900, ahead of -850. Each entry competes on the overall board, named "", and a daily one
// on its day's board too.
bool RankIndex::takeLocked(const RankedEntry& e) {
    Key key{-e.score, e.entry};
    Info info{e.player, e.tier, e.at};
    bool changed = addLocked("", key, info);
    // addLocked() stands left of the || so that it runs even when the overall board has already
    // changed.
    if (!e.daily.empty()) changed = addLocked(e.daily, key, info) || changed;
    if (changed) {
        names_[e.player] = e.name;
        ++generation_;
    }
    return changed;
}

// Keeps one entry per player on a board, with `best` and `order` holding the same key. The old key
// must leave the tree before it is overwritten, as it is what finds the node. An entry seen twice
// compares equal and changes nothing, which lets refreshes overlap.
bool RankIndex::addLocked(const std::string& name, const Key& key, const Info& info) {
    Board& board = boards_[name];
    auto [it, fresh] = board.best.try_emplace(info.player, key);
    if (!fresh) {
        if (!(key < it->second)) return false;  // the player's entry there is as good or better
        board.order.erase(it->second);
        it->second = key;
    }
    board.order.insert({key, info});
    return true;
}

bool RankIndex::freshen() { return ttl_.count() <= 0 && refresh(); }

bool RankIndex::refresh() {
    std::lock_guard serial(refreshing_);
    return refreshLocked();
}

bool RankIndex::refreshLocked() {
    // Noted before the query, so entries committed while it runs fall into the next refresh's
    // window. If this was 1000, the next one reads from 995.
    std::int64_t started = wallSeconds();
    auto rows = store_.entriesSince(sinceSeconds_ - kOverlapSeconds);
    if (!rows) return false;  // the next refresh reads from the same point
    bool changed = false;
    {
        std::unique_lock lock(mutex_);
        for (const auto& e : *rows) changed = takeLocked(e) || changed;
    }
    sinceSeconds_ = started;
    return changed;
}

std::int64_t RankIndex::rank(const std::string& name, std::int64_t player) const {
    std::shared_lock lock(mutex_);
    auto b = boards_.find(name);
    if (b == boards_.end()) return 0;
    auto it = b->second.best.find(player);
    if (it == b->second.best.end()) return 0;
    // order_of_key() counts the keys ahead of this one, so the leader gets 0 + 1 = 1. That leaves
    // 0 free to mean that the board or the player is unknown.
    return static_cast<std::int64_t>(b->second.order.order_of_key(it->second)) + 1;
}

// Places count from 1 and both ends are included: 11 to 20 starts at tree position 10. A `last`
// beyond the end gives a shorter list.
std::vector<BoardEntry> RankIndex::range(const std::string& name, std::int64_t first, std::int64_t last) const {
    std::vector<BoardEntry> out;
    std::shared_lock lock(mutex_);
    auto b = boards_.find(name);
    if (b == boards_.end() || first < 1 || last < first) return out;
    const Tree& order = b->second.order;
    if (static_cast<std::size_t>(first - 1) >= order.size()) return out;
    auto it = order.find_by_order(static_cast<std::size_t>(first - 1));
    for (std::int64_t place = first; place <= last && it != order.end(); ++place, ++it) {
        const auto& [key, info] = *it;
        auto n = names_.find(info.player);
        out.push_back({place, key.entry, info.player, n == names_.end() ? std::string() : n->second, -key.negScore,
                       info.tier, info.at});
    }
    return out;
}

// Tells whether the overall board already holds this entry or a better one of the player's; a
// player not on it gives false.
bool RankIndex::covers(std::int64_t player, std::int64_t score, std::int64_t entry) const {
    std::shared_lock lock(mutex_);
    auto b = boards_.find("");
    if (b == boards_.end()) return false;
    auto it = b->second.best.find(player);
    return it != b->second.best.end() && !(Key{-score, entry} < it->second);
}

}  // namespace server
