// The score server's records: players, issued rounds, submitted replays (which are also the verification
// jobs) and the board's entries, over either storage back end.
//
// A submission is a job while its status is "queued". A worker leases it (owner and expiry); only the
// lease's owner can record the verdict, so a job is counted once even when a worker that was thought dead
// comes back. A worker that dies leaves its lease to expire, and the job is taken again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/db.h"
#include "server/progress.h"

namespace server {

struct Player {
    std::int64_t id = 0;
    std::string name;
};

struct Round {
    std::string id;
    std::int64_t player = 0;
    std::uint32_t seed = 0;
    std::string dailyDate;      // "YYYY-MM-DD" for a daily round, empty otherwise
    std::int64_t issuedAt = 0;  // seconds since the epoch
};

/// What an issued round carries besides its seed: whether it is ranked (a daily round only when it is the
/// player's first of that day) and the progress the server holds for the player at the moment of issue.
struct RoundTerms {
    bool ranked = true;
    Progress start;
    std::int64_t moves = 0;       // how often the player's vouched progress has moved so far
    std::int64_t retryAfter = 0;  // when refused for too many open rounds: seconds to wait
};

enum class IssueOutcome { Issued, TooManyOpen, Error };
enum class RegisterOutcome { Created, NameTaken, Error };
enum class SubmitOutcome { Queued, Duplicate, AlreadySubmitted, QueueFull, Error };

struct SubmitResult {
    SubmitOutcome outcome = SubmitOutcome::Error;
    std::int64_t submission = 0;
};

struct Submission {
    std::int64_t id = 0;
    std::string round;
    std::int64_t player = 0;
    // "queued", "waiting" (the server failed to verify it and tries again), "accepted", "unranked", "rejected"
    std::string status;
    std::string reason;  // why it was rejected, or why a verified round is not on the board
    std::int64_t claimed = 0, score = 0, tier = 0, frames = 0;
    std::optional<Progress> end;  // the vouched progress this round moved the player to
    std::int64_t moves = 0;
};

struct Job {
    std::int64_t id = 0;
    std::int64_t attempts = 0;
    std::uint32_t seed = 0;
    std::int64_t claimed = 0;
    std::string replay;
    std::string round;           // the issued round's id, which the record must name
    std::int64_t createdAt = 0;  // seconds since the epoch: when it was submitted
};

/// The verifier's judgement of a record. An accepted one also says where the round started and ended (the saved
/// record's fields and the start level), which the store compares with the progress it vouches for.
struct Verdict {
    bool accepted = false;
    std::string reason;
    std::int64_t score = 0, tier = 0, frames = 0;
    std::optional<Progress> start, end;
    std::int64_t startLevel = 0;

    static Verdict refused(std::string why) {
        Verdict v;
        v.reason = std::move(why);
        return v;
    }
};

/// An entry as the boards in memory take it: its player's name and its daily date ("" for none) with it.
struct RankedEntry {
    std::int64_t entry = 0, player = 0, score = 0, tier = 0, at = 0;
    std::string name, daily;
};

struct BoardEntry {
    std::int64_t rank = 0, entry = 0, player = 0;
    std::string name;
    std::int64_t score = 0, tier = 0, at = 0;
};

class Store {
public:
    explicit Store(std::unique_ptr<Database> db) : db_(std::move(db)) {}

    /// Creates the tables when they are missing; false with `error` set when the database refuses.
    bool init(std::string& error);
    Dialect dialect() const { return db_->dialect(); }
    /// Whether the calling thread's last failed operation failed for want of room or write access in the
    /// storage (answered "try later", not as the server's own fault).
    static bool lastFailureWasFull();

    RegisterOutcome registerPlayer(const std::string& name, const std::string& nameKey, const std::string& tokenHash,
                                   std::int64_t now, std::int64_t& id);
    std::optional<Player> playerByToken(const std::string& tokenHash);
    std::optional<Player> playerById(std::int64_t id);

    /// Issues a round unless the player already holds `openCap` rounds neither submitted nor expired (issued within
    /// `ttlSeconds`); fills `terms`. A daily round is ranked only when it is the player's first of its date.
    IssueOutcome issueRound(const Round& round, std::int64_t now, std::int64_t openCap, std::int64_t ttlSeconds,
                            RoundTerms& terms);
    /// The player's vouched progress and how often it moved (the new-player record and 0 for a new player).
    std::optional<std::pair<Progress, std::int64_t>> progress(std::int64_t player);
    std::optional<Round> round(const std::string& id);

    /// Stores a replay for its round and queues it, committed before returning. A second submission of the
    /// same bytes for the same round answers the first (a client retrying after a lost answer).
    SubmitResult submit(const Round& round, std::int64_t claimed, const std::string& replay,
                        const std::string& replayHash, std::int64_t queueCap, std::int64_t now);
    std::optional<Submission> submission(std::int64_t id);
    std::int64_t queuedCount();

    /// Leases the oldest queued job whose lease is free or expired (times in milliseconds since the epoch).
    /// `failed` (when given) tells a storage failure from an empty queue; the failure is then not logged.
    std::optional<Job> claimJob(const std::string& owner, std::int64_t nowMs, std::int64_t leaseUntilMs,
                                bool* failed = nullptr);
    /// Records the verdict; false when the lease was no longer ours. A record the verifier accepted is then held
    /// against the player's vouched progress (see docs/server-api.md): a normal round must start from it, or it is
    /// rejected naming the first field that differs; a daily round must start from the new-player record's coins
    /// and stocks at level 0 and be the player's first of the day to be ranked, else it is kept unranked. Every
    /// verified round that started from the vouched progress moves it to the round's end; a ranked one becomes a
    /// board entry.
    bool finishJob(std::int64_t id, const std::string& owner, const Verdict& verdict, std::int64_t now);
    /// The server failed to verify the job (not the record's doing): it waits until `retryAtMs` and is taken
    /// again, by any server. False when the lease was no longer ours or the database refused.
    bool deferJob(std::int64_t id, const std::string& owner, std::int64_t retryAtMs);
    /// Gives back the owner's leases of unfinished jobs; every lease when `owner` is empty.
    void releaseLeases(const std::string& owner);

    /// Up to `limit` entries with ids above `after`, in id order (filling the boards in memory at start).
    std::optional<std::vector<RankedEntry>> entriesAfter(std::int64_t after, std::int64_t limit);
    /// The entries recorded at or after `since` (seconds since the epoch): what the boards in memory follow.
    std::optional<std::vector<RankedEntry>> entriesSince(std::int64_t since);
    /// An entry's replay and the daily date it belongs to ("" for a round of the all-time board only).
    std::optional<std::pair<std::string, std::string>> entryReplay(std::int64_t entry);

    /// A random value kept in the database, shared by every server on it; made by the first to ask.
    std::optional<std::string> sharedSecret(const std::string& key, const std::string& candidate);

private:
    std::optional<Rows> run(std::string_view sql, std::initializer_list<Value> values);
    SubmitResult submitIn(Database::Borrowed& c, const Round& round, std::int64_t claimed, const std::string& replay,
                          const std::string& replayHash, std::int64_t queueCap, std::int64_t now);

    IssueOutcome issueIn(Database::Borrowed& c, const Round& round, std::int64_t now, std::int64_t openCap,
                         std::int64_t ttlSeconds, RoundTerms& terms);
    bool vouch(Database::Borrowed& c, std::int64_t id, Verdict& verdict, std::int64_t now);
    std::optional<std::pair<Progress, std::int64_t>> progressIn(Database::Borrowed& c, std::int64_t player);

    std::unique_ptr<Database> db_;
};

}  // namespace server
