// Preference store: the game's typed key/value settings, held in memory and kept on disk in SQLite.
#pragma once

// Model. A store maps string keys to either a 32-bit int or a string; setting a key of the other type
// simply changes its type. The in-memory copy is the truth for the running game: every read is served from
// it and never touches the disk, and every write lands there at once. Durability is explicit: apart from
// setting the file up at open, flush() (and the destructor, which flushes) is the only time a store
// writes, and it writes every change made since the last successful flush (sets and deletes) in one SQLite
// transaction, so a crash or kill between flushes loses only the unflushed keys and never leaves a
// half-written store. A store that cannot flush (file locked by another process, read-only, disk full,
// never opened) keeps those changes pending and tries them all again on the next flush. One
// SqlitePrefStore owns its file while it lives; a second store on the same file does not see the first
// one's later writes. Problems go to setPrefLog(), never thrown. Not thread-safe: the game thread owns
// its store.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tu {

class PrefStore {
public:
    virtual ~PrefStore() = default;

    /// The int at key; def when the key is absent or holds a string.
    virtual int32_t getInt(const std::string& key, int32_t def = 0) const = 0;
    /// The string at key; def when the key is absent or holds an int.
    virtual std::string getString(const std::string& key, const std::string& def = "") const = 0;
    virtual void setInt(const std::string& key, int32_t v) = 0;
    virtual void setString(const std::string& key, const std::string& v) = 0;
    virtual bool hasKey(const std::string& key) const = 0;
    /// Removes key; deleting an absent key does nothing.
    virtual void deleteKey(const std::string& key) = 0;
    /// Makes every write so far durable. False (and a log line) on failure; the writes stay pending
    /// and go out with the next flush.
    virtual bool flush() = 0;

    struct Entry {
        std::string key;
        bool isInt;
        int32_t i;      // the value when isInt
        std::string s;  // the value when !isInt
    };
    /// Every key with its value, sorted by key (byte order); used for the headless runner's dump.
    virtual std::vector<Entry> entries() const = 0;
};

/// A store that lives only in memory: the headless runner's default and the SQLite store's cache.
class MemoryPrefStore final : public PrefStore {
public:
    int32_t getInt(const std::string& key, int32_t def = 0) const override;
    std::string getString(const std::string& key, const std::string& def = "") const override;
    void setInt(const std::string& key, int32_t v) override;
    void setString(const std::string& key, const std::string& v) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    /// Nothing to make durable: always true.
    bool flush() override { return true; }
    std::vector<Entry> entries() const override;

    /// The entry at key, or nullptr when absent. Valid until the next write to this store.
    const Entry* find(const std::string& key) const;

private:
    std::map<std::string, Entry> values_;
};

struct SqlitePrefOptions {
    /// Open the file read-only (it must exist): reads work, every flush fails. This is the state SQLite
    /// itself falls back to when the operating system refuses write access.
    bool readOnly = false;
    /// How long a flush or the open waits for another process's lock before giving up, in milliseconds.
    int busyTimeoutMs = 2000;
};

/// The on-disk store: one SQLite file, table prefs(key TEXT PRIMARY KEY, kind, ival, sval).
class SqlitePrefStore final : public PrefStore {
public:
    /// Opens (creating if missing) the store at path and loads it into memory. Never throws.
    /// - A file that is not an SQLite database, or a damaged one, is moved aside to path + ".corrupt"
    ///   (".corrupt.1", ... if that name is taken) and a fresh store starts in its place; the log says so.
    /// - A path that cannot be opened, or a valid SQLite database that is not a store of ours, is left
    ///   untouched: the store works in memory only (reads start empty) and every flush returns false.
    /// - Rows that do not hold a valid value are skipped with a log line and left on disk.
    explicit SqlitePrefStore(std::string path, SqlitePrefOptions options = {});
    /// Flushes (a clean exit keeps every write), then closes the file.
    ~SqlitePrefStore() override;
    SqlitePrefStore(const SqlitePrefStore&) = delete;
    SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

    /// True when the file opened as a store (its contents were loaded); a read-only one counts.
    bool ok() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    int32_t getInt(const std::string& key, int32_t def = 0) const override;
    std::string getString(const std::string& key, const std::string& def = "") const override;
    void setInt(const std::string& key, int32_t v) override;
    void setString(const std::string& key, const std::string& v) override;
    bool hasKey(const std::string& key) const override;
    void deleteKey(const std::string& key) override;
    bool flush() override;
    std::vector<Entry> entries() const override;

private:
    enum class OpenResult { Opened, Corrupt, Failed };

    OpenResult open();
    OpenResult adoptSchema();
    bool prepareStatements();
    void load();
    bool moveAside();
    void close();
    int writePending(std::string& err);
    void reportFlushFailure(int kind, const std::string& what);

    std::string path_;
    SqlitePrefOptions options_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;

    MemoryPrefStore cache_;
    std::set<std::string> pending_;   // keys changed since the last successful flush
    std::set<int> reportedFailures_;  // flush failure kinds already logged since the last good flush
};

using PrefLogFn = void (*)(const std::string& line);
/// Where stores report problems; nullptr restores the default (one line to stderr). The runtime's debug
/// log hooks in here.
void setPrefLog(PrefLogFn fn);

}  // namespace tu
