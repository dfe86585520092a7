// SQLite back end of the server's storage: one file, WAL journal, every commit synced before it returns.
#include <sqlite3.h>

#include <string>

#include "server/db.h"

namespace server {
namespace {

// The shared SQL numbers its placeholders $1, $2 ...; SQLite reads ?1, ?2 ... as the same numbered values.
std::string toSqlite(std::string_view sql) {
    std::string out(sql);
    // Only the sign changes, so "$12" becomes "?12". Left as $2, SQLite would see a named
    // parameter and number it by first appearance, not by its digits, and `exec` would bind the
    // wrong value. The bound `i + 1` also keeps an empty statement out of the loop.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
    }
    return out;
}

// Owns its sqlite3 handle. Statements with values go through `exec`, transaction control through
// `simple`; both refresh `full_`, so a COMMIT that meets a full disk is reported as such. Read the
// flags before `rollback()`, which sets `full_` anew.
class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    std::optional<Rows> exec(std::string_view sql, std::span<const Value> values) override {
        std::string text = toSqlite(sql);
        sqlite3_stmt* stmt = nullptr;
        if (int rc = sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &stmt, nullptr);
            rc != SQLITE_OK) {
            full_ = isFull(rc);
            return fail();
        }
        // SQLite counts parameters from 1, so values[0] fills ?1.
        for (std::size_t i = 0; i < values.size(); ++i) bind(stmt, static_cast<int>(i + 1), values[i]);
        Rows rows;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) rows.rows.push_back(readRow(stmt));
        // A foreign key or NOT NULL failure is also SQLITE_CONSTRAINT; the extended code tells
        // them apart. It is read before the statement is finalized, while the step is still the
        // handle's latest call.
        unique_ = rc == SQLITE_CONSTRAINT && sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE;
        full_ = isFull(rc);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) return fail();
        rows.affected = sqlite3_changes(db_);
        return rows;
    }
    // Taking the write lock here makes a second writer wait at its BEGIN, up to the busy timeout,
    // instead of failing later when a read turns into a write.
    bool begin() override { return simple("BEGIN IMMEDIATE"); }
    bool commit() override { return simple("COMMIT"); }
    void rollback() override { simple("ROLLBACK"); }
    bool lastWasUniqueViolation() const override { return unique_; }
    bool lastWasStorageFull() const override { return full_; }
    std::string error() const override { return error_; }
    // Autocommit is off between BEGIN and its COMMIT or ROLLBACK, so a connection with a
    // transaction still open reports itself unhealthy.
    bool healthy() const override { return sqlite3_get_autocommit(db_) != 0; }

private:
    static void bind(sqlite3_stmt* stmt, int at, const Value& v) {
        switch (v.kind) {
            case Value::Kind::Null:
                sqlite3_bind_null(stmt, at);
                break;
            case Value::Kind::Int:
                sqlite3_bind_int64(stmt, at, v.integer);
                break;
            case Value::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend
                // on the lifetime of `v`.
                sqlite3_bind_text(stmt, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            case Value::Kind::Blob:
                sqlite3_bind_blob(stmt, at, v.bytes.data(), static_cast<int>(v.bytes.size()), SQLITE_TRANSIENT);
                break;
        }
    }
    static std::vector<std::optional<std::string>> readRow(sqlite3_stmt* stmt) {
        std::vector<std::optional<std::string>> row;
        int n = sqlite3_column_count(stmt);
        for (int c = 0; c < n; ++c) {
            // The type is asked first because reading a column may convert it, after which its
            // reported type is undefined.
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
                row.emplace_back();
                continue;
            }
            // Reading as a blob gives numbers as their decimal text and text unchanged. The size
            // is asked afterwards, so that it measures the converted value: the integer 42 gives
            // two bytes.
            const void* data = sqlite3_column_blob(stmt, c);
            int size = sqlite3_column_bytes(stmt, c);
            row.emplace_back(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
        }
        return row;
    }
    static bool isFull(int rc) {
        // Extended codes keep the primary one in the low byte: SQLITE_IOERR_READ is 266, and 266 &
        // 0xff is 10, SQLITE_IOERR.
        int primary = rc & 0xff;
        return primary == SQLITE_FULL || primary == SQLITE_IOERR || primary == SQLITE_READONLY ||
               primary == SQLITE_CANTOPEN;
    }
    bool simple(const char* sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        full_ = isFull(rc);
        if (rc == SQLITE_OK) return true;
        // The message can be null, when SQLite had no memory for it; freeing null does nothing.
        error_ = message ? message : "sqlite error";
        sqlite3_free(message);
        return false;
    }
    std::optional<Rows> fail() {
        error_ = sqlite3_errmsg(db_);
        return std::nullopt;
    }

    sqlite3* db_;
    std::string error_;
    bool unique_ = false, full_ = false;
};

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(std::string path, int poolSize) : Database(Dialect::Sqlite, poolSize), path_(std::move(path)) {}

protected:
    std::unique_ptr<Connection> connect(std::string& error) override {
        sqlite3* db = nullptr;
        // NOMUTEX drops SQLite's own locking of the handle, so one connection must never be used
        // by two threads at once. The pool keeps to this by lending each to a single borrower.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path_.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed. It is null only when memory ran out.
            error = db ? sqlite3_errmsg(db) : "cannot open the database";
            sqlite3_close_v2(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 10000);
        // FULL: an acknowledged submission must survive the machine losing power, not only the process dying.
        const char* setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";
        char* message = nullptr;
        if (sqlite3_exec(db, setup, nullptr, nullptr, &message) != SQLITE_OK) {
            error = message ? message : "cannot set up the database";
            sqlite3_free(message);
            sqlite3_close_v2(db);
            return nullptr;
        }
        return std::make_unique<SqliteConnection>(db);
    }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, int poolSize, std::string& error) {
    // `checked` makes a first connection, so a path that cannot be opened or set up is reported
    // here, not at the first request.
    return Database::checked(std::make_unique<SqliteDatabase>(path, poolSize), error);
}

}  // namespace server
