// The server's storage connection: parameterised SQL over SQLite or PostgreSQL, one interface for both.
//
// Model: a Database owns a small pool of connections; a caller borrows one with `acquire()` for the length of
// one operation (a transaction at most) and gives it back by letting the Borrowed go. SQL is always a constant
// with numbered placeholders ($1, $2, ...); values travel separately, so no outside text ever becomes SQL.
// Errors are returned, never thrown: `exec` answers nullopt and `error()` says why.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// One bound value: NULL, a 64-bit integer, UTF-8 text or bytes.
struct Value {
    enum class Kind { Null, Int, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    std::string bytes;  // text or blob

    static Value null() { return {}; }
    static Value of(std::int64_t v) { return {Kind::Int, v, {}}; }
    static Value text(std::string v) { return {Kind::Text, 0, std::move(v)}; }
    static Value blob(std::string v) { return {Kind::Blob, 0, std::move(v)}; }
};

/// The rows of one statement, every column as text (blobs as their raw bytes); nullopt is SQL NULL.
struct Rows {
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::int64_t affected = 0;

    bool empty() const { return rows.empty(); }
    const std::optional<std::string>& at(std::size_t row, std::size_t col) const { return rows[row][col]; }
    std::string text(std::size_t row, std::size_t col) const { return rows[row][col].value_or(std::string()); }
    std::int64_t integer(std::size_t row, std::size_t col) const;
};

enum class Dialect { Sqlite, Postgres };

class Connection {
public:
    virtual ~Connection() = default;
    /// Runs one statement with its values; nullopt on failure (see error()).
    virtual std::optional<Rows> exec(std::string_view sql, std::span<const Value> values) = 0;
    /// A write transaction (SQLite takes its write lock at once, so two writers never deadlock on upgrade).
    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual void rollback() = 0;
    /// Whether the last failure was a uniqueness violation (a name or round already taken).
    virtual bool lastWasUniqueViolation() const = 0;
    /// Whether the last failure was the storage's lack of room or of write access (a full disk, a file or
    /// database made read-only, an I/O error): the server's failure, not the request's, and a passing one.
    virtual bool lastWasStorageFull() const = 0;
    virtual std::string error() const = 0;
    /// Whether the connection is still usable; a broken one is replaced by the pool.
    virtual bool healthy() const = 0;

    std::optional<Rows> exec(std::string_view sql, std::initializer_list<Value> values) {
        return exec(sql, std::span<const Value>(values.begin(), values.size()));
    }
};

class Database {
public:
    class Borrowed {
    public:
        Borrowed(Database* owner, std::unique_ptr<Connection> c) : owner_(owner), conn_(std::move(c)) {}
        Borrowed(Borrowed&&) = default;
        Borrowed& operator=(Borrowed&&) = delete;
        ~Borrowed();
        Connection* operator->() { return conn_.get(); }
        explicit operator bool() const { return conn_ != nullptr; }

    private:
        Database* owner_;
        std::unique_ptr<Connection> conn_;
    };

    /// Opens "postgresql://..." / "postgres://..." with libpq, anything else as an SQLite file path.
    static std::unique_ptr<Database> open(const std::string& where, int poolSize, std::string& error);

    virtual ~Database() = default;
    Dialect dialect() const { return dialect_; }
    /// Borrows a connection, waiting for one to come back when all are out; empty when none can be made.
    Borrowed acquire();
    std::string lastOpenError() const;
    /// `db` when a first connection can be made, else nullptr with `error` set: a bad address fails at start.
    static std::unique_ptr<Database> checked(std::unique_ptr<Database> db, std::string& error);

protected:
    Database(Dialect d, int poolSize) : dialect_(d), poolSize_(poolSize) {}
    virtual std::unique_ptr<Connection> connect(std::string& error) = 0;

private:
    void giveBack(std::unique_ptr<Connection> c);

    Dialect dialect_;
    int poolSize_;
    int made_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::string openError_;
};

std::unique_ptr<Database> openSqlite(const std::string& path, int poolSize, std::string& error);
std::unique_ptr<Database> openPostgres(const std::string& url, int poolSize, std::string& error);

}  // namespace server
