// Preference store: the in-memory store, the SQLite-backed store and the store's problem log.
#include "platform/pref_store.h"

// The browser build (TU_NO_SQLITE) has no SQLite; its store lives in localStorage (src/frontends/web).
#ifndef TU_NO_SQLITE
#include <sqlite3.h>
#include <sys/stat.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace tu {

namespace {

std::atomic<PrefLogFn> gPrefLog{nullptr};

#ifndef TU_NO_SQLITE
void prefLog(const std::string& line) {
    if (PrefLogFn fn = gPrefLog.load()) {
        fn(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// Values of the kind column. Stored on disk: never renumber.
constexpr int64_t kKindInt = 0;
constexpr int64_t kKindString = 1;

// A pseudo result code for "this store never opened", so it is logged once like SQLite's own kinds.
constexpr int kFailNotOpen = -1;

// SQLite's word that the file itself is damaged (as opposed to locked, read-only, missing...).
bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool pathExists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string columnText(sqlite3_stmt* stmt, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int bytes = sqlite3_column_bytes(stmt, col);
    return text ? std::string(text, static_cast<size_t>(bytes)) : std::string();
}

// Steps a statement that yields no rows (or whose rows we do not need) and resets it for reuse.
// Returns SQLite's result; on failure errOut gets the connection's message before the reset clears it.
int stepOnce(sqlite3* db, sqlite3_stmt* stmt, std::string& errOut) {
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) errOut = sqlite3_errmsg(db);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc;
}

// Runs one fixed statement (no values in it) and returns the first column of its first row in out.
int queryText(sqlite3* db, const char* sql, std::string& out, std::string& errOut) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            out = columnText(stmt, 0);
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) errOut = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return rc;
}
#endif  // TU_NO_SQLITE

}  // namespace

void setPrefLog(PrefLogFn fn) { gPrefLog.store(fn); }

// ---- MemoryPrefStore ----

const PrefStore::Entry* MemoryPrefStore::find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int32_t MemoryPrefStore::getInt(const std::string& key, int32_t def) const {
    const Entry* e = find(key);
    return e && e->isInt ? e->i : def;
}

std::string MemoryPrefStore::getString(const std::string& key, const std::string& def) const {
    const Entry* e = find(key);
    return e && !e->isInt ? e->s : def;
}

void MemoryPrefStore::setInt(const std::string& key, int32_t v) {
    values_.insert_or_assign(key, Entry{key, true, v, {}});
}

void MemoryPrefStore::setString(const std::string& key, const std::string& v) {
    values_.insert_or_assign(key, Entry{key, false, 0, v});
}

bool MemoryPrefStore::hasKey(const std::string& key) const { return values_.count(key) != 0; }

void MemoryPrefStore::deleteKey(const std::string& key) { values_.erase(key); }

std::vector<PrefStore::Entry> MemoryPrefStore::entries() const {
    std::vector<Entry> out;
    out.reserve(values_.size());
    for (const auto& kv : values_) out.push_back(kv.second);  // std::map keeps byte order
    return out;
}

#ifndef TU_NO_SQLITE
// ---- SqlitePrefStore ----
//
// Journal: the classic rollback journal (journal_mode=DELETE) with synchronous=FULL. A commit first syncs
// the journal of original pages, then the database, then deletes the journal, so a kill or power loss at
// any point leaves either the old or the new store once the next open rolls a leftover journal back.
// We prefer it to WAL because the store is written a few times per round at most, so WAL's write speed buys
// nothing, while DELETE keeps the store a single file at rest (easy to copy, ship or move aside) and needs
// no shared-memory index file, which the web build's file system and read-only directories cannot offer.

SqlitePrefStore::SqlitePrefStore(std::string path, SqlitePrefOptions options)
    : path_(std::move(path)), options_(options) {
    OpenResult result = open();
    if (result == OpenResult::Corrupt) {
        close();
        cache_ = MemoryPrefStore();
        if (options_.readOnly) {
            prefLog("prefs: " + path_ + ": damaged, and opened read-only so left in place; working in memory");
            result = OpenResult::Failed;
        } else if (moveAside()) {
            result = open();
            if (result == OpenResult::Corrupt) result = OpenResult::Failed;  // a fresh file cannot be damaged
        } else {
            result = OpenResult::Failed;
        }
    }
    if (result != OpenResult::Opened) {
        close();
        cache_ = MemoryPrefStore();
        prefLog("prefs: " + path_ + ": working in memory only; nothing will be saved");
    }
}

SqlitePrefStore::~SqlitePrefStore() {
    if (!pending_.empty()) flush();
    close();
}

SqlitePrefStore::OpenResult SqlitePrefStore::open() {
    const int flags = options_.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        prefLog("prefs: " + path_ + ": cannot open: " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
        return OpenResult::Failed;
    }
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);

    // The first read of the file: tells a damaged or foreign file from a lock or I/O problem.
    std::string check, err;
    rc = queryText(db_, "PRAGMA quick_check", check, err);
    if (rc != SQLITE_OK) {
        prefLog("prefs: " + path_ + ": cannot read: " + err);
        return isDamage(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    if (check != "ok") {
        prefLog("prefs: " + path_ + ": integrity check failed: " + check);
        return OpenResult::Corrupt;
    }
    std::string ignored;
    if (!options_.readOnly) {
        queryText(db_, "PRAGMA journal_mode=DELETE", ignored, err);
        queryText(db_, "PRAGMA synchronous=FULL", ignored, err);
    }
    return adoptSchema();
}

SqlitePrefStore::OpenResult SqlitePrefStore::adoptSchema() {
    std::string prefsTables, allObjects, err;
    int rc = queryText(db_, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='prefs'", prefsTables, err);
    if (rc == SQLITE_OK) rc = queryText(db_, "SELECT count(*) FROM sqlite_master", allObjects, err);
    if (rc != SQLITE_OK) {
        prefLog("prefs: " + path_ + ": cannot read the schema: " + err);
        return isDamage(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    if (prefsTables == "0") {
        // Only a database with nothing in it becomes a store: never add our table to somebody else's file.
        if (allObjects != "0") {
            prefLog("prefs: " + path_ + ": an SQLite database but not a preference store; left untouched");
            return OpenResult::Failed;
        }
        if (options_.readOnly) {
            prefLog("prefs: " + path_ + ": empty and read-only; there is no store to load");
            return OpenResult::Failed;
        }
        rc = sqlite3_exec(db_,
                          "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, ival INTEGER, sval TEXT)",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            prefLog("prefs: " + path_ + ": cannot create the store: " + sqlite3_errmsg(db_));
            return OpenResult::Failed;
        }
    }
    if (!prepareStatements()) {
        prefLog("prefs: " + path_ + ": its prefs table is not a preference store's; left untouched");
        return OpenResult::Failed;
    }
    load();
    return OpenResult::Opened;
}

bool SqlitePrefStore::prepareStatements() {
    // The upsert doubles as a schema check: it prepares only if key is the table's unique key.
    const std::pair<const char*, sqlite3_stmt**> statements[] = {
        {"SELECT key, kind, ival, sval FROM prefs", &select_},
        {"INSERT INTO prefs(key, kind, ival, sval) VALUES(?1, ?2, ?3, ?4)"
         " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, ival = excluded.ival, sval = excluded.sval",
         &upsert_},
        {"DELETE FROM prefs WHERE key = ?1", &delete_},
        {"BEGIN IMMEDIATE", &begin_},
        {"COMMIT", &commit_},
        {"ROLLBACK", &rollback_},
    };
    for (const auto& [sql, stmt] : statements) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) return false;
    }
    return true;
}

void SqlitePrefStore::load() {
    int rc;
    while ((rc = sqlite3_step(select_)) == SQLITE_ROW) {
        if (sqlite3_column_type(select_, 0) != SQLITE_TEXT) {
            prefLog("prefs: " + path_ + ": skipping a row whose key is not text; left on disk as it is");
            continue;
        }
        const std::string key = columnText(select_, 0);
        const int64_t kind = sqlite3_column_int64(select_, 1);
        const bool kindIsInt = sqlite3_column_type(select_, 1) == SQLITE_INTEGER;
        const int64_t ival = sqlite3_column_int64(select_, 2);
        if (kindIsInt && kind == kKindInt && sqlite3_column_type(select_, 2) == SQLITE_INTEGER &&
            ival >= std::numeric_limits<int32_t>::min() && ival <= std::numeric_limits<int32_t>::max()) {
            cache_.setInt(key, static_cast<int32_t>(ival));
        } else if (kindIsInt && kind == kKindString && sqlite3_column_type(select_, 3) == SQLITE_TEXT) {
            cache_.setString(key, columnText(select_, 3));
        } else {
            prefLog("prefs: " + path_ + ": skipping key '" + key +
                    "': not a valid int or string; left on disk as it is");
        }
    }
    if (rc != SQLITE_DONE) {
        prefLog("prefs: " + path_ + ": reading stopped early: " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(select_);
}

bool SqlitePrefStore::moveAside() {
    if (!isRegularFile(path_)) {
        prefLog("prefs: " + path_ + ": not a regular file, so not moved aside");
        return false;
    }
    std::string aside = path_ + ".corrupt";
    for (int n = 1; pathExists(aside); ++n) aside = path_ + ".corrupt." + std::to_string(n);
    if (std::rename(path_.c_str(), aside.c_str()) != 0) {
        prefLog("prefs: " + path_ + ": cannot move the damaged file aside to " + aside + ": " + std::strerror(errno) +
                "; left in place");
        return false;
    }
    // A leftover journal belongs to the damaged file: keep the pair together so neither is replayed
    // into the fresh store.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::string from = path_ + suffix;
        if (pathExists(from) && std::rename(from.c_str(), (aside + suffix).c_str()) != 0) {
            prefLog("prefs: " + from + ": cannot move aside: " + std::strerror(errno));
        }
    }
    prefLog("prefs: " + path_ + ": not a readable store; moved it aside to " + aside + " and started a fresh store");
    return true;
}

void SqlitePrefStore::close() {
    for (sqlite3_stmt** stmt : {&select_, &upsert_, &delete_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

int32_t SqlitePrefStore::getInt(const std::string& key, int32_t def) const { return cache_.getInt(key, def); }

std::string SqlitePrefStore::getString(const std::string& key, const std::string& def) const {
    return cache_.getString(key, def);
}

void SqlitePrefStore::setInt(const std::string& key, int32_t v) {
    cache_.setInt(key, v);
    pending_.insert(key);
}

void SqlitePrefStore::setString(const std::string& key, const std::string& v) {
    cache_.setString(key, v);
    pending_.insert(key);
}

bool SqlitePrefStore::hasKey(const std::string& key) const { return cache_.hasKey(key); }

void SqlitePrefStore::deleteKey(const std::string& key) {
    // Pending even when absent from memory: the key may be a skipped bad row still on disk.
    cache_.deleteKey(key);
    pending_.insert(key);
}

std::vector<PrefStore::Entry> SqlitePrefStore::entries() const { return cache_.entries(); }

bool SqlitePrefStore::flush() {
    if (!db_) {
        reportFlushFailure(kFailNotOpen, "the file never opened as a store");
        return false;
    }
    if (pending_.empty()) return true;
    std::string err;
    const int rc = writePending(err);
    if (rc != SQLITE_DONE) {
        reportFlushFailure(rc & 0xff, err);
        return false;
    }
    pending_.clear();
    reportedFailures_.clear();
    return true;
}

// One transaction for every pending key: its value in memory is written, or its row deleted if gone.
// Returns SQLITE_DONE once committed; on any failure the transaction is rolled back, so the file keeps
// exactly what the last good flush left.
int SqlitePrefStore::writePending(std::string& err) {
    int rc = stepOnce(db_, begin_, err);
    for (auto it = pending_.begin(); rc == SQLITE_DONE && it != pending_.end(); ++it) {
        const std::string& key = *it;
        if (const Entry* e = cache_.find(key)) {
            sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            sqlite3_bind_int64(upsert_, 2, e->isInt ? kKindInt : kKindString);
            if (e->isInt) {
                sqlite3_bind_int64(upsert_, 3, e->i);
                sqlite3_bind_null(upsert_, 4);
            } else {
                sqlite3_bind_null(upsert_, 3);
                sqlite3_bind_text64(upsert_, 4, e->s.data(), e->s.size(), SQLITE_STATIC, SQLITE_UTF8);
            }
            rc = stepOnce(db_, upsert_, err);
        } else {
            sqlite3_bind_text64(delete_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            rc = stepOnce(db_, delete_, err);
        }
    }
    if (rc == SQLITE_DONE) rc = stepOnce(db_, commit_, err);
    if (rc != SQLITE_DONE && !sqlite3_get_autocommit(db_)) {
        std::string ignored;
        stepOnce(db_, rollback_, ignored);
    }
    return rc;
}

void SqlitePrefStore::reportFlushFailure(int kind, const std::string& what) {
    // Once per kind until a flush succeeds: a game that flushes every move must not flood the log.
    if (!reportedFailures_.insert(kind).second) return;
    const std::string kept = kind == kFailNotOpen ? "; every change lives in memory only"
                                                  : "; " + std::to_string(pending_.size()) +
                                                        " changed key(s) kept in memory for the next flush";
    prefLog("prefs: " + path_ + ": flush failed (" + what + ")" + kept);
}

#endif  // TU_NO_SQLITE

}  // namespace tu
