// The score server's SQL: constant statements with numbered values, the same text for SQLite and PostgreSQL
// apart from the table definitions and PostgreSQL's row locking when several servers take jobs.
#include "server/store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace server {
namespace {

// Identity columns and byte columns are spelled differently; everything else is shared.
std::string schema(Dialect d) {
    // Each CREATE says IF NOT EXISTS, so init can run the whole text at every start; a table that
    // already exists keeps the columns it has, and a column added here does not reach it. The text
    // is later cut at each ';', so no statement may hold one inside a literal.
    const bool pg = d == Dialect::Postgres;
    // Both spellings let the database hand out the id, which the inserts read back with RETURNING.
    // The entries table takes a plain BIGINT key instead, because an entry carries the id of its
    // submission.
    const std::string id = pg ? "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY";
    const std::string bytes = pg ? "BYTEA" : "BLOB";
    return "CREATE TABLE IF NOT EXISTS players (id " + id +
           ", name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE, token_hash TEXT NOT NULL UNIQUE,"
           " created_at BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS rounds (id TEXT PRIMARY KEY, player_id BIGINT NOT NULL REFERENCES players(id),"
           " seed BIGINT NOT NULL, daily_date TEXT, issued_at BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS submissions (id " +
           id +
           ", round_id TEXT NOT NULL UNIQUE REFERENCES rounds(id), player_id BIGINT NOT NULL REFERENCES players(id),"
           " claimed BIGINT NOT NULL, replay " +
           bytes +
           " NOT NULL, replay_hash TEXT NOT NULL,"
           " status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', score BIGINT NOT NULL DEFAULT 0,"
           " tier BIGINT NOT NULL DEFAULT 0, frames BIGINT NOT NULL DEFAULT 0, created_at BIGINT NOT NULL,"
           " verified_at BIGINT, lease_owner TEXT, lease_until BIGINT, attempts BIGINT NOT NULL DEFAULT 0);"
           "CREATE INDEX IF NOT EXISTS submissions_queued ON submissions (status, id);"
           // The open jobs alone, in order: taking the next one never walks past the verified ones.
           "CREATE INDEX IF NOT EXISTS submissions_open ON submissions (id) WHERE status IN ('queued', 'waiting');"
           "CREATE TABLE IF NOT EXISTS entries (id BIGINT PRIMARY KEY REFERENCES submissions(id),"
           " round_id TEXT NOT NULL UNIQUE, player_id BIGINT NOT NULL, score BIGINT NOT NULL, tier BIGINT NOT NULL,"
           " daily_date TEXT, created_at BIGINT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS entries_score ON entries (score DESC, id);"
           "CREATE INDEX IF NOT EXISTS entries_daily ON entries (daily_date, score DESC, id);"
           "CREATE INDEX IF NOT EXISTS entries_created ON entries (created_at);"
           "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
           // Rounds a player holds open, and each player's jobs in order.
           "CREATE INDEX IF NOT EXISTS rounds_player ON rounds (player_id, issued_at);"
           "CREATE INDEX IF NOT EXISTS submissions_player ON submissions (player_id, status, id);"
           // The first daily round issued to a player on a date is that day's ranked one.
           "CREATE TABLE IF NOT EXISTS daily_attempts (player_id BIGINT NOT NULL, daily_date TEXT NOT NULL,"
           " round_id TEXT NOT NULL, PRIMARY KEY (player_id, daily_date));"
           // The progress the server vouches for, and each verified round that moved it.
           "CREATE TABLE IF NOT EXISTS progress (player_id BIGINT PRIMARY KEY REFERENCES players(id),"
           " state TEXT NOT NULL, moves BIGINT NOT NULL, updated_at BIGINT NOT NULL);"
           "CREATE TABLE IF NOT EXISTS progress_moves (submission_id BIGINT PRIMARY KEY REFERENCES submissions(id),"
           " player_id BIGINT NOT NULL, state TEXT NOT NULL, moves BIGINT NOT NULL);";
}

// Each server takes a different row when several poll at once; SQLite has one writer and needs no lock. A player's
// jobs are taken one at a time in the order they were submitted: each is held against the progress the one before
// it left.
constexpr const char* kClaimSqlite =
    "UPDATE submissions SET lease_owner = $1, lease_until = $2, attempts = attempts + 1 WHERE id = ("
    "SELECT s.id FROM submissions s WHERE s.status IN ('queued', 'waiting')"
    " AND (s.lease_until IS NULL OR s.lease_until < $3)"
    " AND NOT EXISTS (SELECT 1 FROM submissions e WHERE e.player_id = s.player_id"
    " AND e.status IN ('queued', 'waiting') AND e.id < s.id) ORDER BY s.id LIMIT 1) RETURNING id, attempts, created_at";
// The same choice as above, but a row another server has locked is passed over, not waited for.
// Say player A has open jobs 5 and 7 and player B has 6: with 5 under a running lease, the next
// claim takes 6, and 7 stays back until 5 is settled. attempts grows with the claim itself, so a
// server that dies at work has used one up.
constexpr const char* kClaimPostgres =
    "UPDATE submissions SET lease_owner = $1, lease_until = $2, attempts = attempts + 1 WHERE id = ("
    "SELECT s.id FROM submissions s WHERE s.status IN ('queued', 'waiting')"
    " AND (s.lease_until IS NULL OR s.lease_until < $3)"
    " AND NOT EXISTS (SELECT 1 FROM submissions e WHERE e.player_id = s.player_id"
    " AND e.status IN ('queued', 'waiting') AND e.id < s.id) ORDER BY s.id LIMIT 1 FOR UPDATE SKIP LOCKED)"
    " RETURNING id, attempts, created_at";

// rankedRows reads these columns by position, so the two change together. The trailing space lets
// a caller append its WHERE clause directly.
constexpr const char* kRankedColumns =
    "SELECT e.id, e.player_id, e.score, e.tier, e.created_at, p.name, e.daily_date FROM entries e"
    " JOIN players p ON p.id = e.player_id ";

// Keeps the order the query gave; no sorting happens here.
std::vector<RankedEntry> rankedRows(const Rows& rows) {
    std::vector<RankedEntry> out;
    out.reserve(rows.rows.size());
    for (std::size_t i = 0; i < rows.rows.size(); ++i) {
        out.push_back({rows.integer(i, 0), rows.integer(i, 1), rows.integer(i, 2), rows.integer(i, 3),
                       rows.integer(i, 4), rows.text(i, 5), rows.text(i, 6)});
    }
    return out;
}

// Whether this thread's last storage failure was the storage's lack of room or write access.
thread_local bool tLastFull = false;

// The handle may be empty when no connection could be had, so it is tested before it is asked for
// its error.
std::string lastError(Database::Borrowed& c) { return c ? c->error() : std::string("no database connection"); }

void logError(const char* what, const std::string& error) {
    std::fprintf(stderr, "tierup-server: %s: %s\n", what, error.c_str());
}

}  // namespace

// For single statements outside a transaction: every call borrows a connection of its own, so two
// calls in a row may run on different ones and share no transaction. Work that must stand or fall
// together borrows one connection and passes it on, as issueRound, submit and finishJob do.
std::optional<Rows> Store::run(std::string_view sql, std::initializer_list<Value> values) {
    auto c = db_->acquire();
    if (!c) {
        logError("storage", db_->lastOpenError());
        return std::nullopt;
    }
    auto rows = c->exec(sql, values);
    if (!rows) {
        // Noted while the connection is still held: the caller gets only an empty result and could
        // not ask it any more.
        tLastFull = c->lastWasStorageFull();
        logError("storage", c->error());
    }
    return rows;
}

// The flag belongs to the calling thread, so it has to be read on the thread whose call failed. A
// later success in run does not clear it, so it says nothing about a call that worked.
bool Store::lastFailureWasFull() { return tLastFull; }

// False with `error` set means the store is not usable for writing. Tables come first, since the
// closing write needs the settings table.
bool Store::init(std::string& error) {
    auto c = db_->acquire();
    if (!c) {
        error = db_->lastOpenError();
        return false;
    }
    // One statement at a time: libpq's parameterised call and SQLite's prepare both take a single one.
    std::string all = schema(db_->dialect());
    std::size_t start = 0;
    while (start < all.size()) {
        // For "a;b;" the first pass runs "a" and sets start to 2, the second runs "b" and sets it
        // to 4, the length of the text, which ends the loop. A last statement without its ';'
        // would run to the end of the text.
        std::size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        // No transaction is opened around the statements: if one fails, the tables made before it
        // may stay, and the next start passes over them.
        if (!c->exec(std::string_view(all).substr(start, end - start), {})) {
            error = c->error();
            return false;
        }
        start = end + 1;
    }
    // A database opened read-only (file rights, a read-only mount, a standby) still answers every read; it is
    // found out here by a write, not by the first player's round.
    auto now = std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // The upsert changes the row even when an earlier start left one, so this is a real write on
    // an old database as well as on a new one.
    if (!c->exec("INSERT INTO settings (key, value) VALUES ('started_at', $1)"
                 " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                 {Value::text(now)})) {
        error = "the database cannot be written: " + c->error();
        return false;
    }
    return true;
}

// No lookup comes before the insert: the unique columns decide, so of two players asking for one
// name at the same moment exactly one gets it.
RegisterOutcome Store::registerPlayer(const std::string& name, const std::string& nameKey, const std::string& tokenHash,
                                      std::int64_t now, std::int64_t& id) {
    auto c = db_->acquire();
    if (!c) return RegisterOutcome::Error;
    auto rows =
        c->exec("INSERT INTO players (name, name_key, token_hash, created_at) VALUES ($1, $2, $3, $4) RETURNING id",
                {Value::text(name), Value::text(nameKey), Value::text(tokenHash), Value::of(now)});
    if (!rows) {
        // Tested before the failure is logged: a taken name is an ordinary answer, not a storage
        // fault.
        if (c->lastWasUniqueViolation()) return RegisterOutcome::NameTaken;
        tLastFull = c->lastWasStorageFull();
        logError("register", c->error());
        return RegisterOutcome::Error;
    }
    id = rows->integer(0, 0);
    return RegisterOutcome::Created;
}

// An unknown token and a failed query both give nullopt; only the failure leaves a line in the
// log, written by run.
std::optional<Player> Store::playerByToken(const std::string& tokenHash) {
    auto rows = run("SELECT id, name FROM players WHERE token_hash = $1", {Value::text(tokenHash)});
    if (!rows || rows->empty()) return std::nullopt;
    return Player{rows->integer(0, 0), rows->text(0, 1)};
}

std::optional<Player> Store::playerById(std::int64_t id) {
    auto rows = run("SELECT id, name FROM players WHERE id = $1", {Value::of(id)});
    if (!rows || rows->empty()) return std::nullopt;
    return Player{rows->integer(0, 0), rows->text(0, 1)};
}

// Holds the transaction around issueIn, so the round, the day's attempt and the progress handed
// out are one step. `terms` may be filled in part when the outcome is not Issued; retryAfter is
// meant for TooManyOpen.
IssueOutcome Store::issueRound(const Round& round, std::int64_t now, std::int64_t openCap, std::int64_t ttlSeconds,
                               RoundTerms& terms) {
    auto c = db_->acquire();
    if (!c || !c->begin()) {
        logError("issue", lastError(c));
        return IssueOutcome::Error;
    }
    IssueOutcome out = issueIn(c, round, now, openCap, ttlSeconds, terms);
    // TooManyOpen has written nothing, yet the transaction still has to end, which also frees the
    // lock on the player's row.
    if (out != IssueOutcome::Issued) {
        c->rollback();
    } else if (!c->commit()) {
        logError("issue commit", c->error());
        c->rollback();
        out = IssueOutcome::Error;
    }
    return out;
}

// Must run inside the caller's transaction: the row lock taken first lasts only until that ends,
// and the count below is reliable only while it is held. Each early return relies on the caller to
// roll back.
IssueOutcome Store::issueIn(Database::Borrowed& c, const Round& round, std::int64_t now, std::int64_t openCap,
                            std::int64_t ttlSeconds, RoundTerms& terms) {
    // Two requests of one player at once count each other's rounds: PostgreSQL locks the player's row (SQLite's
    // write transaction already holds the whole database).
    if (db_->dialect() == Dialect::Postgres &&
        !c->exec("SELECT id FROM players WHERE id = $1 FOR UPDATE", {Value::of(round.player)})) {
        return IssueOutcome::Error;
    }
    // A round is open while it is younger than the ttl and has no submission. Expired rounds drop
    // out by the time bound alone; nothing deletes or marks them here.
    auto open = c->exec(
        "SELECT COUNT(*), MIN(r.issued_at) FROM rounds r WHERE r.player_id = $1 AND r.issued_at > $2"
        " AND NOT EXISTS (SELECT 1 FROM submissions s WHERE s.round_id = r.id)",
        {Value::of(round.player), Value::of(now - ttlSeconds)});
    if (!open) return IssueOutcome::Error;
    // A cap of 0 or less turns the limit off. MIN is NULL when no round is open, but then the
    // count is 0 and the branch that reads it is not entered.
    if (openCap > 0 && open->integer(0, 0) >= openCap) {
        // The wait until the oldest open round expires, at most a minute because submitting a
        // round frees its place sooner. With a ttl of 3600 and the oldest issued at 1000, a
        // request at 4580 gets 1000 + 3600 - 4580 = 20 seconds; one at 2000 would get 2600 and is
        // told 60.
        terms.retryAfter = std::clamp<std::int64_t>(open->integer(0, 1) + ttlSeconds - now, 1, 60);
        return IssueOutcome::TooManyOpen;
    }
    // NULL, not an empty text, marks an ordinary round: vouch takes any date that is present for a
    // daily one.
    auto daily = round.dailyDate.empty() ? Value::null() : Value::text(round.dailyDate);
    if (!c->exec("INSERT INTO rounds (id, player_id, seed, daily_date, issued_at) VALUES ($1, $2, $3, $4, $5)",
                 {Value::text(round.id), Value::of(round.player), Value::of(round.seed), daily, Value::of(now)})) {
        logError("issue", c->error());
        return IssueOutcome::Error;
    }
    terms.ranked = true;
    if (!round.dailyDate.empty()) {
        auto first = c->exec(
            "INSERT INTO daily_attempts (player_id, daily_date, round_id) VALUES ($1, $2, $3)"
            " ON CONFLICT (player_id, daily_date) DO NOTHING",
            {Value::of(round.player), Value::text(round.dailyDate), Value::text(round.id)});
        if (!first) return IssueOutcome::Error;
        // The primary key on player and date lets one insert through. A later daily round affects
        // 0 rows: it is still issued, but as unranked, and the first round's claim on the day
        // stays as it was.
        terms.ranked = first->affected == 1;
    }
    // The start told to the player is what vouch will hold the round against, so both come from
    // progressIn. If another round moves the progress in between, the two no longer agree when
    // this one is judged.
    auto held = progressIn(c, round.player);
    if (!held) return IssueOutcome::Error;
    terms.start = held->first;
    terms.moves = held->second;
    return IssueOutcome::Issued;
}

std::optional<std::pair<Progress, std::int64_t>> Store::progress(std::int64_t player) {
    auto c = db_->acquire();
    if (!c) return std::nullopt;
    return progressIn(c, player);
}

// A player without a row counts as new, with 0 moves, and no row is written for them here; the
// first vouched round creates it. Nullopt is kept for failures, so callers can tell the two apart.
std::optional<std::pair<Progress, std::int64_t>> Store::progressIn(Database::Borrowed& c, std::int64_t player) {
    auto rows = c->exec("SELECT state, moves FROM progress WHERE player_id = $1", {Value::of(player)});
    if (!rows) return std::nullopt;
    if (rows->empty()) return std::pair{Progress::newPlayer(), std::int64_t(0)};
    auto state = Progress::fromText(rows->text(0, 0));
    // Treating unreadable text as a new player would let the next vouched round overwrite what is
    // stored, so it is reported as a failure and the row is left alone.
    if (!state) {
        logError("progress", "a stored progress is unreadable");
        return std::nullopt;
    }
    return std::pair{*state, rows->integer(0, 1)};
}

std::optional<Round> Store::round(const std::string& id) {
    auto rows = run("SELECT id, player_id, seed, daily_date, issued_at FROM rounds WHERE id = $1", {Value::text(id)});
    if (!rows || rows->empty()) return std::nullopt;
    // The column is BIGINT because the upper half of the unsigned 32-bit seeds does not fit a
    // signed 32-bit one; the cast gives the same seed back.
    return Round{rows->text(0, 0), rows->integer(0, 1), static_cast<std::uint32_t>(rows->integer(0, 2)),
                 rows->text(0, 3), rows->integer(0, 4)};
}

// Wraps submitIn in a transaction and settles what submitIn alone cannot: a commit that fails, and
// a second copy that arrives at the same moment.
SubmitResult Store::submit(const Round& round, std::int64_t claimed, const std::string& replay,
                           const std::string& replayHash, std::int64_t queueCap, std::int64_t now) {
    auto c = db_->acquire();
    tLastFull = false;
    if (!c || !c->begin()) {
        tLastFull = c && c->lastWasStorageFull();
        logError("submit", lastError(c));
        return {};
    }
    SubmitResult result = submitIn(c, round, claimed, replay, replayHash, queueCap, now);
    // Taken before the rollback, while the connection's last error is still that of the insert.
    bool raced = result.outcome == SubmitOutcome::Error && c->lastWasUniqueViolation();
    if (result.outcome == SubmitOutcome::Error) tLastFull = c->lastWasStorageFull();
    if (result.outcome != SubmitOutcome::Queued) {
        c->rollback();
    } else if (!c->commit()) {
        tLastFull = c->lastWasStorageFull();
        logError("submit commit", c->error());
        c->rollback();
        result = {};
    }
    // Two copies of one round racing: the loser's insert hit the unique round; answer as for a resend.
    if (raced) {
        // Only possible after the rollback: PostgreSQL refuses further statements in a transaction
        // that has failed. The winner's row is committed by then, or the insert would have waited
        // for it instead of failing. If no row is found after all, the error stands.
        auto rows = c->exec("SELECT id, replay_hash FROM submissions WHERE round_id = $1", {Value::text(round.id)});
        if (rows && !rows->empty()) {
            bool same = rows->text(0, 1) == replayHash;
            return {same ? SubmitOutcome::Duplicate : SubmitOutcome::AlreadySubmitted, rows->integer(0, 0)};
        }
    }
    return result;
}

// The order of the checks matters: a resend is recognised before the queue is measured, so a
// player who lost the first answer still gets the submission's id when the queue is full.
SubmitResult Store::submitIn(Database::Borrowed& c, const Round& round, std::int64_t claimed, const std::string& replay,
                             const std::string& replayHash, std::int64_t queueCap, std::int64_t now) {
    auto earlier = c->exec("SELECT id, replay_hash FROM submissions WHERE round_id = $1", {Value::text(round.id)});
    if (!earlier) return {};
    if (!earlier->empty()) {
        // The same hash means the same record sent again; another hash is a second attempt at a
        // used round. Both answers carry the first submission's id, and its stored replay is not
        // replaced.
        bool same = earlier->text(0, 1) == replayHash;
        return {same ? SubmitOutcome::Duplicate : SubmitOutcome::AlreadySubmitted, earlier->integer(0, 0)};
    }
    auto queued = c->exec("SELECT COUNT(*) FROM submissions WHERE status IN ('queued', 'waiting')", {});
    if (!queued) return {};
    // The count covers the open jobs of all players. Unlike openCap above, a cap of 0 does not
    // switch the limit off but refuses every new submission.
    if (queued->integer(0, 0) >= queueCap) return {SubmitOutcome::QueueFull, 0};
    auto rows = c->exec(
        "INSERT INTO submissions (round_id, player_id, claimed, replay, replay_hash, status, created_at)"
        " VALUES ($1, $2, $3, $4, $5, 'queued', $6) RETURNING id",
        {Value::text(round.id), Value::of(round.player), Value::of(claimed), Value::blob(replay),
         Value::text(replayHash), Value::of(now)});
    if (!rows) {
        // A unique violation here is the race that submit goes on to answer, so it is no error
        // worth a log line.
        if (!c->lastWasUniqueViolation()) logError("submit", c->error());
        return {};
    }
    return {SubmitOutcome::Queued, rows->integer(0, 0)};
}

// The left join keeps submissions that moved no progress; an inner one would make rejected,
// unranked and still open ones look as if they did not exist.
std::optional<Submission> Store::submission(std::int64_t id) {
    auto rows =
        run("SELECT s.id, s.round_id, s.player_id, s.status, s.reason, s.claimed, s.score, s.tier, s.frames,"
            " m.state, m.moves FROM submissions s LEFT JOIN progress_moves m ON m.submission_id = s.id"
            " WHERE s.id = $1",
            {Value::of(id)});
    if (!rows || rows->empty()) return std::nullopt;
    Submission out{rows->integer(0, 0),
                   rows->text(0, 1),
                   rows->integer(0, 2),
                   rows->text(0, 3),
                   rows->text(0, 4),
                   rows->integer(0, 5),
                   rows->integer(0, 6),
                   rows->integer(0, 7),
                   rows->integer(0, 8),
                   std::nullopt,
                   0};
    // The state is NULL unless vouch recorded a move for this submission; without one, `end` stays
    // empty and `moves` 0.
    if (rows->at(0, 9)) {
        out.end = Progress::fromText(rows->text(0, 9));
        out.moves = rows->integer(0, 10);
    }
    return out;
}

// A failed query also gives 0, so an empty queue and a storage failure look alike to the caller.
std::int64_t Store::queuedCount() {
    auto rows = run("SELECT COUNT(*) FROM submissions WHERE status IN ('queued', 'waiting')", {});
    return rows ? rows->integer(0, 0) : 0;
}

// Nullopt means either that no job is free or that the storage failed; `failed`, when given, tells
// which. The claim is a statement of its own, not part of a longer transaction, so the lease holds
// even if reading the job's data afterwards fails.
std::optional<Job> Store::claimJob(const std::string& owner, std::int64_t nowMs, std::int64_t leaseUntilMs,
                                   bool* failed) {
    auto c = db_->acquire();
    if (failed) *failed = true;
    if (!c) return std::nullopt;
    const char* sql = db_->dialect() == Dialect::Postgres ? kClaimPostgres : kClaimSqlite;
    auto claimed = c->exec(sql, {Value::text(owner), Value::of(leaseUntilMs), Value::of(nowMs)});
    if (!claimed) {
        // A caller that passes `failed` learns of the error that way and no line is written here.
        if (!failed) logError("claim", c->error());
        return std::nullopt;
    }
    // The flag speaks of the claim alone: it stays false if the read below fails, when the job is
    // already leased.
    if (failed) *failed = false;
    if (claimed->empty()) return std::nullopt;
    Job job;
    job.id = claimed->integer(0, 0);
    job.attempts = claimed->integer(0, 1);
    job.createdAt = claimed->integer(0, 2);
    auto rows = c->exec(
        "SELECT r.seed, s.claimed, s.replay, r.id FROM submissions s JOIN rounds r ON r.id = s.round_id"
        " WHERE s.id = $1",
        {Value::of(job.id)});
    if (!rows || rows->empty()) return std::nullopt;  // the lease expires and the job is taken again
    job.seed = static_cast<std::uint32_t>(rows->integer(0, 0));
    job.claimed = rows->integer(0, 1);
    job.replay = rows->text(0, 2);
    job.round = rows->text(0, 3);
    return job;
}

// Progress, status and entry are written in one transaction, so a score cannot reach the board
// without its status, nor progress move for a job that was not settled. False means nothing was
// kept: a storage failure, or a lease that is no longer this owner's.
bool Store::finishJob(std::int64_t id, const std::string& owner, const Verdict& judged, std::int64_t now) {
    auto c = db_->acquire();
    if (!c || !c->begin()) return false;
    // A copy, because vouch may turn an acceptance into a refusal or add a reason, and the status
    // below must follow from what it leaves.
    Verdict verdict = judged;
    bool ok = !verdict.accepted || vouch(c, id, verdict, now);
    bool ranked = verdict.accepted && verdict.reason.empty();
    // Accepted without a reason gives "accepted" and an entry; accepted with one, such as a
    // practice round, gives "unranked" and no entry; anything else is "rejected".
    const char* status = !verdict.accepted ? "rejected" : ranked ? "accepted" : "unranked";
    std::optional<Rows> done;
    if (ok)
        done = c->exec(
            "UPDATE submissions SET status = $1, reason = $2, score = $3, tier = $4, frames = $5, verified_at = $6,"
            " lease_owner = NULL, lease_until = NULL WHERE id = $7 AND lease_owner = $8"
            " AND status IN ('queued', 'waiting')",
            {Value::text(status), Value::text(verdict.reason), Value::of(verdict.score), Value::of(verdict.tier),
             Value::of(verdict.frames), Value::of(now), Value::of(id), Value::text(owner)});
    // No row matches when the lease has passed to another owner or the job is already settled, as
    // settling clears lease_owner. The rollback below then also undoes the progress vouch has just
    // written, so one job cannot move it twice.
    bool ours = done && done->affected == 1;
    ok = ours;
    if (ours && ranked) {
        // Copied from the row updated just above, so entry and submission agree on score and tier.
        // created_at is the time of the verdict, not of the submission, and it is the time
        // entriesSince searches by.
        ok = c->exec(
                  "INSERT INTO entries (id, round_id, player_id, score, tier, daily_date, created_at)"
                  " SELECT s.id, s.round_id, s.player_id, s.score, s.tier, r.daily_date, $2 FROM submissions s"
                  " JOIN rounds r ON r.id = s.round_id WHERE s.id = $1",
                  {Value::of(id), Value::of(now)})
                 .has_value();
    }
    if (!ok) {
        // A lost lease, where the update ran but touched no row, is normal with several servers
        // and is not logged.
        if (!done || ours) logError("finish", c->error());
        c->rollback();
        return false;
    }
    if (!c->commit()) {
        logError("finish commit", c->error());
        c->rollback();
        return false;
    }
    return true;
}

// The record is a player's own play from its start; whether the server vouches for that start decides what the
// round counts for. A verdict accepted on the record alone comes out either ranked (reason empty), unranked (a
// reason, still accepted), or rejected; a round that started from the vouched progress moves it to its end.
bool Store::vouch(Database::Borrowed& c, std::int64_t id, Verdict& verdict, std::int64_t now) {
    // The return value tells only whether the storage answered: a refused round also returns true,
    // with the refusal in `verdict`, so that finishJob records it. The inner count is 1 for the
    // round that took the day's attempt and 0 for every other.
    auto about = c->exec(
        "SELECT s.player_id, r.daily_date, (SELECT COUNT(*) FROM daily_attempts a"
        " WHERE a.round_id = r.id) FROM submissions s JOIN rounds r ON r.id = s.round_id"
        " WHERE s.id = $1",
        {Value::of(id)});
    // False makes finishJob roll back; the job stays open and is taken again once its lease runs
    // out.
    if (!about || about->empty()) return false;
    std::int64_t player = about->integer(0, 0);
    bool daily = about->at(0, 1).has_value(), firstDaily = about->integer(0, 2) > 0;
    auto held = progressIn(c, player);
    if (!held) return false;
    // The verdict stays accepted and the added reason makes it unranked. Without a start there is
    // nothing to compare, so the progress does not move.
    if (!verdict.start || !verdict.end) {
        verdict.reason = "the verifier did not say where the round started and ended; the server cannot vouch for it";
        return true;
    }
    const Progress& start = *verdict.start;
    // Empty when the round began exactly at the progress held for the player, otherwise it names
    // what differs. It is used twice: to refuse an ordinary round, and further down to decide
    // whether the progress may move.
    std::string off = start.firstDifference(held->first);
    // The limit comes from the start the round itself claims; that this start is the player's real
    // one is tested separately, through `off`.
    bool levelAllowed = verdict.startLevel >= 0 && verdict.startLevel <= start.levelMax;
    // Daily rounds are judged against the new-player record instead of the player's own, so a
    // player far along can play them. Failing here costs the rank, not the acceptance.
    if (daily) {
        std::string fixed = start.firstDifference(Progress::newPlayer(), true);
        if (!fixed.empty() || verdict.startLevel != 0) {
            verdict.reason = "a daily round starts from the new-player record at level 0; this one's " +
                             (fixed.empty() ? std::string("start level") : fixed) + " differs";
        } else if (!firstDaily) {
            // Reached only when the start was right, so a later daily round with a wrong start is
            // told about the start.
            verdict.reason = "practice: the day's ranked round is the first daily round issued to the player";
        }
    } else if (!levelAllowed) {
        verdict = Verdict::refused("the round's start level " + std::to_string(verdict.startLevel) +
                                   " is above the saved record's levelMax " + std::to_string(start.levelMax));
        return true;
    } else if (!off.empty()) {
        // A round the client began from the end of one of its own that was refused: that refusal is the reason.
        auto before = c->exec(
            "SELECT status FROM submissions WHERE player_id = $1 AND id < $2"
            " AND status NOT IN ('queued', 'waiting')"
            " ORDER BY id DESC LIMIT 1",
            {Value::of(player), Value::of(id)});
        if (!before) return false;
        // The nearest earlier settled submission decides. If A was refused and B began from A's
        // end, B is refused for that; C, begun from B's end, gets the same reason, because B is
        // now "rejected" too. With no earlier submission the plain difference is given.
        bool afterRefused = !before->empty() && before->text(0, 0) == "rejected";
        verdict = Verdict::refused(afterRefused ? "starts from a round that was refused"
                                                : "the round's start differs from the server's: " + off);
        return true;
    }
    // Only daily rounds can leave here, since ordinary ones with either fault have returned above.
    // A daily round does move the progress when the player's own still equals its start, as for a
    // new player, and that holds for a practice round too.
    if (!off.empty() || !levelAllowed) return true;  // verified, but not from the vouched progress: it stays
    // The same number goes into both tables: progress keeps the latest state, progress_moves the
    // state each submission led to. With 4 moves held, this submission is recorded as move 5.
    std::int64_t moves = held->second + 1;
    std::string state = verdict.end->toJson().dump();
    // The second insert has no conflict clause on purpose of its key: a submission that already
    // has a move makes it fail, and the whole verdict is rolled back.
    return c->exec(
               "INSERT INTO progress (player_id, state, moves, updated_at) VALUES ($1, $2, $3, $4)"
               " ON CONFLICT (player_id) DO UPDATE SET state = $2, moves = $3, updated_at = $4",
               {Value::of(player), Value::text(state), Value::of(moves), Value::of(now)}) &&
           c->exec("INSERT INTO progress_moves (submission_id, player_id, state, moves) VALUES ($1, $2, $3, $4)",
                   {Value::of(id), Value::of(player), Value::text(state), Value::of(moves)});
}

// Puts the job off by giving up the lease but setting lease_until to the retry time, which the
// claim query reads as "not before". The job keeps its id and so its place: the player's later
// jobs wait behind it.
bool Store::deferJob(std::int64_t id, const std::string& owner, std::int64_t retryAtMs) {
    auto rows =
        run("UPDATE submissions SET status = 'waiting', lease_owner = NULL, lease_until = $3"
            " WHERE id = $1 AND lease_owner = $2 AND status IN ('queued', 'waiting')",
            {Value::of(id), Value::text(owner), Value::of(retryAtMs)});
    return rows && rows->affected == 1;
}

// Lets other servers take the jobs at once instead of after the lease runs out. Waiting jobs are
// left alone, because clearing their lease_until would erase the retry time deferJob put there.
void Store::releaseLeases(const std::string& owner) {
    run("UPDATE submissions SET lease_owner = NULL, lease_until = NULL WHERE ($1 = '' OR lease_owner = $1)"
        " AND status = 'queued'",
        {Value::text(owner)});
}

// Pages by id: with entries 3, 5 and 9 and a limit of 2, after 0 gives 3 and 5, and after 5 gives
// 9. Ids follow the order of submission, so an entry verified late can appear below an id already
// passed; entriesSince finds it by its time.
std::optional<std::vector<RankedEntry>> Store::entriesAfter(std::int64_t after, std::int64_t limit) {
    auto rows = run(std::string(kRankedColumns) + "WHERE e.id > $1 ORDER BY e.id LIMIT $2",
                    {Value::of(after), Value::of(limit)});
    if (!rows) return std::nullopt;
    return rankedRows(*rows);
}

// The bound is inclusive and no order is promised, so a caller that reads overlapping spans meets
// the same entries again and has to cope with that.
std::optional<std::vector<RankedEntry>> Store::entriesSince(std::int64_t since) {
    auto rows = run(std::string(kRankedColumns) + "WHERE e.created_at >= $1", {Value::of(since)});
    if (!rows) return std::nullopt;
    return rankedRows(*rows);
}

// Going through entries limits this to ranked rounds: the replay of a rejected, unranked or open
// submission is not found.
std::optional<std::pair<std::string, std::string>> Store::entryReplay(std::int64_t entry) {
    auto rows = run("SELECT s.replay, e.daily_date FROM entries e JOIN submissions s ON s.id = e.id WHERE e.id = $1",
                    {Value::of(entry)});
    if (!rows || rows->empty()) return std::nullopt;
    return std::pair{rows->text(0, 0), rows->text(0, 1)};
}

// Gives every server on one database the same value: the first candidate stored wins and the later
// ones are dropped. If one server stores "a" and another then offers "b", both get "a".
std::optional<std::string> Store::sharedSecret(const std::string& key, const std::string& candidate) {
    if (!run("INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING",
             {Value::text(key), Value::text(candidate)})) {
        return std::nullopt;
    }
    // Read back even after an insert of one's own, since a conflict also counts as success and
    // does not show whose value is stored.
    auto rows = run("SELECT value FROM settings WHERE key = $1", {Value::text(key)});
    if (!rows || rows->empty()) return std::nullopt;
    return rows->text(0, 0);
}

}  // namespace server
