// The boards kept in memory as ordered trees that know each node's position: a rank, or the entries from any
// rank on, cost O(log n) however large the board, and no request ranks a table in the database.
//
// Model: each board (the all-time one, keyed "", and one per daily date) holds each player's best entry, in
// board order (higher score first, the earlier entry first among equals). The index is filled from the
// database at start and then follows it: a refresh reads the entries recorded since the last one (a few seconds
// back, to cover commits still in flight and servers' clocks a little apart) and keeps what beats a player's
// best. An entry recorded here is taken at once; one verified by another server on the same database shows
// after the next refresh, which a thread of the index's own runs every `ttl` (never a request's thread).
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/store.h"

namespace server {

class RankIndex {
public:
    /// `ttl`: how old the index may be before a read brings it up to date (0: every read does).
    RankIndex(Store& store, std::chrono::milliseconds ttl) : store_(store), ttl_(ttl) {}
    ~RankIndex();

    /// Reads every entry of the database; false with `error` set when it cannot.
    bool load(std::string& error);
    /// Takes one entry; true when it changed a board (a player's first or better entry there).
    bool add(const RankedEntry& e);

    /// Starts the thread that refreshes every ttl; `changed` is called (from it) after a refresh changed a board.
    void follow(std::function<void()> changed);
    /// With a ttl of 0 (no thread), refreshes now, for every read; otherwise nothing. True when a board changed.
    bool freshen();
    /// Refreshes now (waiting for a refresh already running).
    bool refresh();
    /// Takes an entry recorded here, read back from the database; true when it changed a board.
    bool addRecorded(std::int64_t entry);

    /// The player's rank on the board ("" all-time, else the daily date), 0 when not on it.
    std::int64_t rank(const std::string& board, std::int64_t player) const;
    /// Ranks `first`..`last` (1-based) of the board.
    std::vector<BoardEntry> range(const std::string& board, std::int64_t first, std::int64_t last) const;
    /// Whether the all-time board already holds this entry of the player's, or a better one.
    bool covers(std::int64_t player, std::int64_t score, std::int64_t entry) const;
    /// Changes every time a board changes.
    std::uint64_t generation() const { return generation_; }

private:
    struct Key {
        std::int64_t negScore, entry;
        bool operator<(const Key& o) const { return negScore != o.negScore ? negScore < o.negScore : entry < o.entry; }
    };
    struct Info {
        std::int64_t player, tier, at;
    };
    using Tree = __gnu_pbds::tree<Key, Info, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    struct Board {
        Tree order;
        std::unordered_map<std::int64_t, Key> best;  // player -> their entry on this board
    };
    bool takeLocked(const RankedEntry& e);
    bool addLocked(const std::string& board, const Key& key, const Info& info);
    bool refreshLocked();

    Store& store_;
    std::chrono::milliseconds ttl_;
    mutable std::shared_mutex mutex_;
    std::map<std::string, Board> boards_;
    std::unordered_map<std::int64_t, std::string> names_;
    std::atomic<std::uint64_t> generation_{0};

    std::mutex refreshing_;
    std::int64_t sinceSeconds_ = 0;  // wall clock: where the next refresh reads from

    std::mutex followMutex_;
    std::condition_variable followWake_;
    bool stopping_ = false;
    std::thread follower_;
};

}  // namespace server
