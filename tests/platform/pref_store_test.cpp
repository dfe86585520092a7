// Tests for the preference store: both backends' semantics, SQLite durability under kills, and bad files.
#include "platform/pref_store.h"
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <type_traits>

namespace tu {

// Runs one set of behaviour tests over three ways of holding preferences, then tests that only
// make sense for a file on disk. Each fixture makes a temporary directory and points the stores'
// log at one process-wide list, which tests count or compare. The shared tests write through
// store_, call settle() and then fetch the store again, because settling may replace the object.
// The file tests open the path a second time, read its raw bytes or query it through SQLite to see
// what was really saved. Work that ends in a kill or runs under a file size limit happens in a
// child process.
bool operator==(const PrefStore::Entry& a, const PrefStore::Entry& b) {
    return a.key == b.key && a.isInt == b.isInt && a.i == b.i && a.s == b.s;
}

// GoogleTest finds this by argument-dependent lookup, which searches tu but not the unnamed
// namespace inside it, so it has to stay out here. PrintToString escapes unprintable bytes, so a
// key with a NUL in it stays readable in a failure.
void PrintTo(const PrefStore::Entry& e, std::ostream* os) {
    *os << "{" << ::testing::PrintToString(e.key) << ", ";
    if (e.isInt) {
        *os << "int " << e.i << "}";
    } else {
        *os << "string " << ::testing::PrintToString(e.s) << "}";
    }
}

namespace {

namespace fs = std::filesystem;

// One list serves the whole process, so SetUp empties it, and a test that counts lines clears it
// again after its own preparation.
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}

void captureLog(const std::string& line) { logLines().push_back(line); }

// Counts lines, not occurrences: a line that holds the word twice still counts once.
int logLinesWith(const std::string& word) {
    return static_cast<int>(std::count_if(logLines().begin(), logLines().end(),
                                          [&](const std::string& l) { return l.find(word) != std::string::npos; }));
}

std::string allLog() {
    std::string out;
    for (const std::string& l : logLines()) out += l + "\n";
    return out;
}

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// by the time this returns.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs fixed SQL on the file through a connection of its own, as another program would.
void rawExec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // err stays null when the SQL succeeds, and sqlite3_free accepts null.
    sqlite3_free(err);
    sqlite3_close(db);
}

// Each test gets a fresh directory (removed afterwards) and reads what the stores logged.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "pref_store_test.XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so it needs the string's own
        // mutable buffer, and pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        logLines().clear();
        setPrefLog(captureLog);
    }
    void TearDown() override {
        setPrefLog(nullptr);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// ---- Semantics, on every backend ----

// settle() is where a backend may lose or mangle what was written: nothing for memory, the live SQLite
// store serves from its cache, and the reopened one flushes, closes and loads the file again.
struct MemoryBackend {
    static std::unique_ptr<PrefStore> open(const std::string&) { return std::make_unique<MemoryPrefStore>(); }
    static void settle(std::unique_ptr<PrefStore>&, const std::string&) {}
};

struct SqliteBackend {
    static std::unique_ptr<PrefStore> open(const std::string& path) { return std::make_unique<SqlitePrefStore>(path); }
    static void settle(std::unique_ptr<PrefStore>&, const std::string&) {}
};

struct SqliteReopenedBackend {
    static std::unique_ptr<PrefStore> open(const std::string& path) { return std::make_unique<SqlitePrefStore>(path); }
    static void settle(std::unique_ptr<PrefStore>& store, const std::string& path) {
        // Flushed explicitly because a destructor could not hand back a failure.
        EXPECT_TRUE(store->flush());
        // The old store must be gone before the new one opens. Assigning directly would build the
        // new store first, and it would read the file while the old connection was still open.
        store.reset();
        store = open(path);
    }
};

template <class Backend>
class PrefStoreSemantics : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        store_ = Backend::open(file("prefs.db"));
    }
    // The store is destroyed before the log is checked, so that a complaint from its closing flush
    // counts too. The base TearDown comes last because it detaches the log and deletes the
    // directory the store was using.
    void TearDown() override {
        store_.reset();
        EXPECT_EQ(allLog(), "") << "a healthy store has nothing to report";
        TempDirTest::TearDown();
    }
    void settle() { Backend::settle(store_, file("prefs.db")); }

    std::unique_ptr<PrefStore> store_;
};

struct BackendNames {
    // The type alone picks the suffix in the test's name; the index is ignored. A backend added to
    // Backends needs a line here, or it will be reported as SqliteReopened.
    template <class T>
    static std::string GetName(int) {
        if (std::is_same_v<T, MemoryBackend>) return "Memory";
        if (std::is_same_v<T, SqliteBackend>) return "Sqlite";
        return "SqliteReopened";
    }
};

using Backends = ::testing::Types<MemoryBackend, SqliteBackend, SqliteReopenedBackend>;
TYPED_TEST_SUITE(PrefStoreSemantics, Backends, BackendNames);

TYPED_TEST(PrefStoreSemantics, AbsentOrOtherTypeReadsGiveTheDefault) {
    PrefStore& s = *this->store_;
    s.setInt("n", 5);
    s.setString("str", "x");
    this->settle();
    // Fetched again because settle() may have replaced the store, which would leave s dangling.
    PrefStore& r = *this->store_;
    EXPECT_EQ(r.getInt("missing"), 0);
    EXPECT_EQ(r.getInt("missing", -7), -7);
    EXPECT_EQ(r.getString("missing"), "");
    EXPECT_EQ(r.getString("missing", "dflt"), "dflt");
    EXPECT_FALSE(r.hasKey("missing"));
    // A key that holds the other type reads as if it were absent: no conversion, just the caller's
    // default. hasKey still answers true for it.
    EXPECT_EQ(r.getString("n", "dflt"), "dflt");
    EXPECT_EQ(r.getInt("str", 9), 9);
    EXPECT_TRUE(r.hasKey("n"));
    EXPECT_TRUE(r.hasKey("str"));
}

TYPED_TEST(PrefStoreSemantics, ValuesRoundTripAndEntriesAreSortedByKey) {
    // Listed out of order on purpose; keys and values that would break SQL built from text, C strings
    // or a text encoding step.
    const std::vector<PrefStore::Entry> cases = {
        {"Tut", true, 1, ""},
        {"max", true, INT32_MAX, ""},
        {"min", true, INT32_MIN, ""},
        {"Data", false, 0, R"({"score":12,"bestScore":40})"},
        {"empty", false, 0, ""},
        {"k'); DROP TABLE prefs; --", false, 0, "it's \"quoted\" ?1 %s"},
        {std::string("nul\0key", 7), false, 0, std::string("a\0b", 3)},
        {"", true, 42, ""},
        {"na\xC3\xAFve \xF0\x9F\x8E\xB2", false, 0, "\xE2\x9C\x93\xFF"},
        {"a.b", true, -1, ""},
        {"sound", true, 0, ""},
    };
    PrefStore& s = *this->store_;
    for (const auto& c : cases) {
        if (c.isInt) {
            s.setInt(c.key, c.i);
        } else {
            s.setString(c.key, c.s);
        }
    }
    this->settle();
    PrefStore& r = *this->store_;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.key));
        EXPECT_TRUE(r.hasKey(c.key));
        if (c.isInt) {
            // 12345 is not among the integers above, so a lost key cannot pass by returning the
            // default.
            EXPECT_EQ(r.getInt(c.key, 12345), c.i);
        } else {
            EXPECT_EQ(r.getString(c.key, "dflt"), c.s);
        }
    }
    std::vector<PrefStore::Entry> expected = cases;
    // std::string compares bytes as unsigned values, so the empty key comes first and the capitals
    // in \"Data\" and \"Tut\" sort ahead of \"a.b\". A backend that sorted by locale or ignored
    // case would fail here.
    std::sort(expected.begin(), expected.end(),
              [](const PrefStore::Entry& a, const PrefStore::Entry& b) { return a.key < b.key; });
    EXPECT_EQ(r.entries(), expected);
}

// The last step stores an empty string over an integer, which must still count as a present
// string: getString gives \"\" and not \"dflt\".
TYPED_TEST(PrefStoreSemantics, ALaterSetOfTheOtherTypeChangesTheType) {
    const std::vector<PrefStore::Entry> steps = {
        {"k", true, 7, ""},
        {"k", false, 0, "seven"},
        {"k", true, 8, ""},
        {"k", false, 0, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::PrintToString(step));
        if (step.isInt) {
            this->store_->setInt("k", step.i);
        } else {
            this->store_->setString("k", step.s);
        }
        this->settle();
        PrefStore& r = *this->store_;
        EXPECT_EQ(r.getInt("k", -1), step.isInt ? step.i : -1);
        EXPECT_EQ(r.getString("k", "dflt"), step.isInt ? "dflt" : step.s);
        // Exactly one entry may remain, so the value of the earlier type is replaced rather than
        // kept beside the new one.
        EXPECT_EQ(r.entries(), std::vector<PrefStore::Entry>{step});
    }
}

TYPED_TEST(PrefStoreSemantics, DeleteKeyRemovesOnlyThatKey) {
    this->store_->setInt("a", 1);
    this->store_->setString("b", "x");
    this->settle();
    this->store_->deleteKey("a");
    // Deleting an absent key must do nothing, and quietly: TearDown fails the test if the store
    // logs a line about it.
    this->store_->deleteKey("never-set");
    this->store_->setInt("c", 3);
    this->store_->deleteKey("c");  // set and deleted between two flushes
    this->settle();
    EXPECT_FALSE(this->store_->hasKey("a"));
    EXPECT_EQ(this->store_->getInt("a", -1), -1);
    EXPECT_FALSE(this->store_->hasKey("never-set"));
    EXPECT_FALSE(this->store_->hasKey("c"));
    EXPECT_EQ(this->store_->entries(), (std::vector<PrefStore::Entry>{{"b", false, 0, "x"}}));

    // b was saved as a string and comes back as an integer, so a pending delete must not win over
    // the later set, nor the old type survive it.
    this->store_->deleteKey("b");
    this->store_->setInt("b", 4);  // deleted then set again between two flushes
    this->store_->setString("a", "back");
    this->settle();
    EXPECT_EQ(this->store_->entries(), (std::vector<PrefStore::Entry>{{"a", false, 0, "back"}, {"b", true, 4, ""}}));
}

// ---- The SQLite store ----

class SqlitePrefStoreTest : public TempDirTest {
protected:
    // Only names the path. Each test opens its own stores, since when they open and close is what
    // is being tested.
    void SetUp() override {
        TempDirTest::SetUp();
        path_ = file("prefs.db");
    }
    std::string path_;
};

using tu_test::ChildEnd;
using tu_test::readAll;
using tu_test::runChild;

// Sends a child's complaint to the parent through the pipe, because an assertion that failed in
// the child would not be recorded in the parent. If even that write fails, the child leaves with
// status 2.
void report(int fd, const std::string& what) {
    if (write(fd, what.data(), what.size()) < 0) _exit(2);
}

TEST_F(SqlitePrefStoreTest, WritesReachTheFileOnlyOnFlushOrDestruction) {
    enum class End { Flush, Destroy, StayOpen };
    const struct {
        const char* name;
        End end;
        bool durable;
    } cases[] = {
        {"flush", End::Flush, true},
        {"destroy", End::Destroy, true},
        {"still open, not flushed", End::StayOpen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".db");
        auto writer = std::make_unique<SqlitePrefStore>(path);
        writer->setString("Data", "v1");
        writer->setInt("gone", 1);
        // Gives every case the same saved baseline, Data = v1 and gone = 1, so the later changes
        // show up as an overwrite, an addition and a removal.
        ASSERT_TRUE(writer->flush());
        writer->setString("Data", "v2");
        writer->setInt("Tut", 1);
        writer->deleteKey("gone");
        if (c.end == End::Flush) {
            EXPECT_TRUE(writer->flush());
        } else if (c.end == End::Destroy) {
            writer.reset();
        }

        // A second store on the same path sees only what is in the file. With the writer still
        // open and unflushed it must find v1, no Tut and gone still there; in the other two cases
        // v2, Tut and no gone.
        SqlitePrefStore reader(path);
        ASSERT_TRUE(reader.ok());
        EXPECT_EQ(reader.getString("Data"), c.durable ? "v2" : "v1");
        EXPECT_EQ(reader.hasKey("Tut"), c.durable);
        EXPECT_EQ(reader.hasKey("gone"), !c.durable);
    }
    EXPECT_EQ(allLog(), "");
}

TEST_F(SqlitePrefStoreTest, AProcessThatDiesKeepsOnlyWhatItFlushed) {
    const ChildEnd end = runChild([&](int fd) {
        SqlitePrefStore s(path_);
        s.setString("A", "flushed");
        if (!s.flush()) report(fd, "flush failed");
        s.setString("A", "changed later");
        s.setString("B", "never flushed");
        raise(SIGKILL);  // no destructor, no flush
    });
    // Makes sure the child died by the kill and not by an earlier exit, which would have run
    // destructors or skipped the writes under test.
    ASSERT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL) << "status " << end.status;
    ASSERT_EQ(end.report, "");
    SqlitePrefStore s(path_);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.getString("A"), "flushed");
    EXPECT_FALSE(s.hasKey("B"));
}

// The saved record's text form for counter n, long enough to span several pages so a torn write shows.
std::string dataText(int32_t n) {
    // The length runs from 2000 to 9999 and jumps about: n = 1 gives 2000 + 7919 = 9919, n = 2
    // gives 2000 + 15838 % 8000 = 9838. The cast comes before the multiplication, so a large n
    // does not overflow an int.
    const size_t padLength = 2000 + static_cast<size_t>(n) * 7919 % 8000;
    return "{\"counter\":" + std::to_string(n) + ",\"pad\":\"" + std::string(padLength, char('a' + n % 26)) + "\"}";
}

// Reads the number, builds the whole text again from it and compares, so a value mixed from two
// writes is rejected even when its start looks right. Zero is refused because strtol also returns
// it when there are no digits, and the writer starts at 1. n is left alone on failure.
bool parseCounter(const std::string& text, int32_t& n) {
    const std::string prefix = "{\"counter\":";
    if (text.rfind(prefix, 0) != 0) return false;
    const long v = std::strtol(text.c_str() + prefix.size(), nullptr, 10);
    if (v <= 0 || v > INT32_MAX || text != dataText(static_cast<int32_t>(v))) return false;
    n = static_cast<int32_t>(v);
    return true;
}

TEST_F(SqlitePrefStoreTest, AWriterKilledAtAnyMomentLeavesTheLastOrNextFlushedValue) {
    // The fixed seed repeats the same delays on each run, though where the writer is when the kill
    // lands still depends on the machine.
    std::mt19937 rng(20260101);
    std::uniform_int_distribution<int> delayUs(0, 15000);
    int32_t onDisk = 0;  // the counter the file holds; 0 before the first committed flush
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Output still buffered at the fork would be copied into the child and could be printed
        // twice.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SqlitePrefStore s(path_);
            int32_t n = 0;
            // The writer carries on from the counter in the file, or from 0 if there is none. Its
            // exit codes tell the failures apart: 4 for an unreadable value, 3 for a failed flush,
            // 5 for a failed report.
            if (s.hasKey("Data") && !parseCounter(s.getString("Data"), n)) _exit(4);
            for (;;) {
                ++n;
                s.setString("Data", dataText(n));
                if (!s.flush()) _exit(3);
                // Reported only after the flush has succeeded, so a number in the pipe is a
                // promise that it is on disk. A kill between the two leaves the file one ahead of
                // the reports.
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(5);
            }
        }
        // The parent's copy of the write end has to be closed, or the pipe would not reach end of
        // file after the child dies.
        close(fds[1]);
        usleep(static_cast<useconds_t>(delayUs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        const std::string reports = readAll(fds[0]);
        close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself with status " << status;

        // A child killed before its first report leaves the pipe empty, so the value found in the
        // previous round is what the file should still hold.
        int32_t lastReported = onDisk;
        if (reports.size() >= sizeof lastReported) {
            // Takes the last whole number and ignores a partial one after it. With 10 bytes read,
            // 10 - 10 % 4 - 4 = 4, so bytes 4 to 7 are copied.
            std::memcpy(&lastReported,
                        reports.data() + reports.size() - reports.size() % sizeof lastReported - sizeof lastReported,
                        sizeof lastReported);
        }
        // This store lives only until the end of the round, so the parent holds no connection to
        // the file when it forks again.
        SqlitePrefStore s(path_);
        ASSERT_TRUE(s.ok()) << allLog();
        if (lastReported == 0 && !s.hasKey("Data")) continue;  // killed before its first commit
        int32_t n = 0;
        const std::string value = s.getString("Data");
        ASSERT_TRUE(parseCounter(value, n))
            << "unreadable value: " << value.substr(0, 40) << "... (" << value.size() << " bytes)";
        // If 7 was the last report, the file may hold 7, or 8 when the kill came after the commit
        // but before the report. A 6 would be a lost flush, and a 9 cannot happen because 8 is
        // reported before 9 is written.
        ASSERT_TRUE(n == lastReported || n == lastReported + 1)
            << "file holds " << n << ", last reported " << lastReported;
        // Taken from the file and not from the reports, since the next child continues from what
        // the file holds.
        onDisk = n;
    }
    EXPECT_EQ(allLog(), "");
}

// A file the store may read but not write, or a path it cannot open at all: it keeps working in memory,
// every flush fails with one log line, and the file (if any) keeps exactly what it held.
void checkUnwritable(const std::string& path, SqlitePrefOptions options, bool expectOk, const std::string& onDisk) {
    logLines().clear();
    {
        SqlitePrefStore s(path, options);
        EXPECT_EQ(s.ok(), expectOk) << allLog();
        EXPECT_EQ(s.getString("Data", "none"), onDisk);
        s.setString("Data", "in memory");
        s.setInt("Tut", 1);
        EXPECT_FALSE(s.flush());
        EXPECT_FALSE(s.flush());
        EXPECT_EQ(s.getString("Data"), "in memory");
        EXPECT_EQ(s.getInt("Tut"), 1);
        // Two flushes have failed by now, yet the log must hold a single line, so a store that
        // keeps failing does not flood it.
        EXPECT_EQ(logLinesWith("flush failed"), 1) << allLog();
    }
    EXPECT_EQ(logLinesWith("flush failed"), 1) << "the closing flush fails the same way\n" << allLog();
}

TEST_F(SqlitePrefStoreTest, AStoreThatCannotBeWrittenKeepsWorkingInMemory) {
    {
        SqlitePrefStore seed(path_);
        seed.setString("Data", "on disk");
    }
    // Read after the seeding store has closed, so its closing flush is already in these bytes.
    const std::string diskBytes = readBytes(path_);
    fs::create_directory(file("a directory"));

    const struct {
        const char* name;
        std::string path;
        SqlitePrefOptions options;
        bool ok;
        std::string data;  // what Data reads at open
    } cases[] = {
        // Opening read-only is what SQLite itself does with a file the system will not let it write;
        // as root a file mode cannot simulate that (see the 0444 test below).
        {"read-only store", path_, {true, 2000}, true, "on disk"},
        {"a directory", file("a directory"), {}, false, "none"},
        {"inside a missing directory", file("missing/prefs.db"), {}, false, "none"},
        {"read-only and missing", file("absent.db"), {true, 2000}, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checkUnwritable(c.path, c.options, c.ok, c.data);
    }
    EXPECT_EQ(readBytes(path_), diskBytes);
    EXPECT_TRUE(fs::is_directory(file("a directory")));
    EXPECT_TRUE(fs::is_empty(file("a directory")));
    // Failing to open must leave nothing behind: no parent directory is created, and the read-only
    // open does not create the missing file.
    EXPECT_FALSE(fs::exists(file("missing")));
    EXPECT_FALSE(fs::exists(file("absent.db")));
}

TEST_F(SqlitePrefStoreTest, AFileWithMode0444KeepsItsContents) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes through file modes; the read-only option case covers this";
    {
        SqlitePrefStore seed(path_);
        seed.setString("Data", "on disk");
    }
    const std::string diskBytes = readBytes(path_);
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    // Opening succeeds because the file can still be read; only the flushes are expected to fail.
    checkUnwritable(path_, {}, true, "on disk");
    EXPECT_EQ(readBytes(path_), diskBytes);
}

TEST_F(SqlitePrefStoreTest, AFullDiskFailsTheFlushWithoutLosingAnything) {
    // A file size limit makes every write past the store's current size fail, as a full disk does.
    const ChildEnd end = runChild([&](int fd) {
        // By default this signal kills the process at the first write past the limit. Once
        // ignored, the write returns an error instead, which the store can handle.
        signal(SIGXFSZ, SIG_IGN);
        {
            SqlitePrefStore s(path_);
            s.setString("Data", "saved");
            if (!s.flush()) return report(fd, "the first flush failed");
        }
        SqlitePrefStore s(path_);
        struct stat st;
        rlimit normal;
        if (stat(path_.c_str(), &st) != 0 || getrlimit(RLIMIT_FSIZE, &normal) != 0) return report(fd, "stat");
        rlimit full = normal;
        // The limit equals the present size, so the 64 KiB value below cannot fit without growing
        // the file. Only the soft limit is lowered, which lets the child raise it again without
        // privileges.
        full.rlim_cur = static_cast<rlim_t>(st.st_size);
        if (setrlimit(RLIMIT_FSIZE, &full) != 0) return report(fd, "setrlimit");
        const std::string big(64 * 1024, 'x');
        s.setString("Big", big);
        s.setString("Data", "newer");
        // Both calls run when the first one fails as expected, so this also checks that a repeated
        // flush does not falsely report success.
        if (s.flush() || s.flush()) return report(fd, "a flush succeeded on a full disk");
        // Checked here because the lines are collected in the child's own memory, which the parent
        // cannot see.
        if (logLinesWith("flush failed") != 1) return report(fd, "log:\n" + allLog());
        if (s.getString("Big") != big || s.getString("Data") != "newer") return report(fd, "memory lost a value");
        {
            // Opened while the limit still holds, to show that the failed flush left the old value
            // in the file and none of the new ones.
            SqlitePrefStore other(path_);
            if (other.getString("Data") != "saved" || other.hasKey("Big")) {
                return report(fd, "the failed flush changed the file: Data=" + other.getString("Data"));
            }
        }
        if (setrlimit(RLIMIT_FSIZE, &normal) != 0) return report(fd, "setrlimit back");
        // No value is set again before this flush, so it succeeds only if the failed ones kept
        // their pending writes.
        if (!s.flush()) return report(fd, "the flush after space came back failed");
        SqlitePrefStore after(path_);
        if (after.getString("Big") != big || after.getString("Data") != "newer") {
            return report(fd, "the retried flush did not keep the pending writes");
        }
    });
    // The status is checked along with the report, because a child that crashed would also send an
    // empty report.
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << "status " << end.status;
    EXPECT_EQ(end.report, "");
}

TEST_F(SqlitePrefStoreTest, ABusyDatabaseFailsTheFlushAndTheNextOneDeliversIt) {
    SqlitePrefStore s(path_, {false, 50});
    s.setString("old", "x");
    ASSERT_TRUE(s.flush());
    s.setString("Data", "mine");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // The open exclusive transaction locks the store out of the file. It also deletes a key that s
    // still holds in memory, which the last check relies on.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM prefs WHERE key = 'old';", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.getString("Data"), "mine");
    EXPECT_EQ(logLinesWith("flush failed"), 1) << allLog();
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Data is still pending from the failed flush and goes out now. Writing the whole cache
    // instead would bring back the deleted key.
    EXPECT_TRUE(s.flush());
    SqlitePrefStore reader(path_);
    EXPECT_EQ(reader.getString("Data"), "mine");
    EXPECT_FALSE(reader.hasKey("old")) << "a flush writes only its own pending keys";
}

TEST_F(SqlitePrefStoreTest, ADamagedFileIsMovedAsideAndAFreshStoreStarts) {
    std::mt19937 rng(7);
    std::string noise(8192, '\0');
    for (char& ch : noise) ch = static_cast<char>(rng());

    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string aside;  // where the damaged file must end up, relative to its path
    } cases[] = {
        {"random bytes", [&](const std::string& p) { writeBytes(p, noise); }, ".corrupt"},
        {"a damaged page",
         [&](const std::string& p) {
             {
                 SqlitePrefStore s(p);
                 for (int i = 0; i < 200; ++i) s.setString("key" + std::to_string(i), std::string(100, 'v'));
             }
             std::string bytes = readBytes(p);
             // 200 values of 100 bytes make at least 20000 bytes, so the file should be well over
             // the 12288 asked for here and the overwritten part falls inside it.
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // The first 4096 bytes stay as they were, so the file still starts with a valid
             // SQLite header and the damage has to be found further in.
             bytes.replace(4096, 512, noise.substr(0, 512));
             writeBytes(p, bytes);
         },
         ".corrupt"},
        {"an earlier .corrupt beside it",
         [&](const std::string& p) {
             writeBytes(p + ".corrupt", "the earlier one");
             writeBytes(p, noise);
         },
         ".corrupt.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".db");
        c.make(path);
        const std::string damaged = readBytes(path);
        // Cleared after make, so that only lines from opening the damaged file are counted.
        logLines().clear();
        {
            SqlitePrefStore s(path);
            EXPECT_TRUE(s.ok());
            EXPECT_EQ(s.entries(), std::vector<PrefStore::Entry>{});
            EXPECT_EQ(logLinesWith("moved it aside to " + path + c.aside), 1) << allLog();
            // The damaged file must survive byte for byte under its new name, so that its contents
            // can still be examined.
            EXPECT_EQ(readBytes(path + c.aside), damaged);
            s.setInt("Tut", 1);
            EXPECT_TRUE(s.flush());
        }
        // An earlier file set aside is never overwritten; the new one takes the next free suffix.
        if (c.aside != ".corrupt") {
            EXPECT_EQ(readBytes(path + ".corrupt"), "the earlier one");
        }
        logLines().clear();
        // The replacement has to be an ordinary store: it keeps its value across a reopen and logs
        // nothing.
        SqlitePrefStore reopened(path);
        EXPECT_EQ(reopened.getInt("Tut"), 1);
        EXPECT_EQ(allLog(), "");
    }
}

// A sound database that is not ours is treated differently from a damaged one: the store refuses
// it, works without a file, and neither moves nor changes it. The third case has the expected
// column names but no unique key, so matching names are not enough.
TEST_F(SqlitePrefStoreTest, AnotherProgramsDatabaseIsLeftUntouched) {
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"other tables only", "CREATE TABLE scores(x); INSERT INTO scores VALUES(1);"},
        {"prefs of another shape", "CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES('Data', 2);"},
        {"prefs without a unique key",
         "CREATE TABLE prefs(key TEXT, kind INTEGER, ival INTEGER, sval TEXT);"
         " INSERT INTO prefs VALUES('n', 0, 1, NULL);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = file(std::string(c.name) + ".db");
        rawExec(path, c.sql);
        const std::string before = readBytes(path);
        logLines().clear();
        {
            SqlitePrefStore s(path);
            EXPECT_FALSE(s.ok());
            EXPECT_EQ(s.entries(), std::vector<PrefStore::Entry>{});
            s.setString("Data", "x");
            EXPECT_FALSE(s.flush());
        }
        // Counted after the store is destroyed, so neither the failed flush nor the closing one
        // may repeat the message.
        EXPECT_EQ(logLinesWith("not a preference store"), 1) << allLog();
        EXPECT_EQ(readBytes(path), before);
        EXPECT_FALSE(fs::exists(path + ".corrupt"));
    }
}

TEST_F(SqlitePrefStoreTest, BadRowsAreSkippedWithALogLineAndKeptOnDisk) {
    {
        SqlitePrefStore s(path_);
        s.setInt("goodInt", 5);
        s.setString("goodStr", "s");
    }
    // Bad rows borrow the kind of a good row of that type, so the test does not restate the encoding.
    rawExec(path_,
            "INSERT INTO prefs VALUES('unknownKind', 99, 1, 'x');"
            "INSERT INTO prefs SELECT 'hugeInt', kind, 1099511627776, NULL FROM prefs WHERE key = 'goodInt';"
            "INSERT INTO prefs SELECT 'intAsText', kind, 'abc', NULL FROM prefs WHERE key = 'goodInt';"
            "INSERT INTO prefs SELECT 'strNull', kind, NULL, NULL FROM prefs WHERE key = 'goodStr';"
            "INSERT INTO prefs SELECT 'strAsBlob', kind, NULL, X'00FF' FROM prefs WHERE key = 'goodStr';"
            "INSERT INTO prefs SELECT X'6B6579', kind, 1, NULL FROM prefs WHERE key = 'goodInt';");
    // The row whose key is a blob is not listed, since it is logged by a message of its own,
    // checked below. The integer in hugeInt is 2^40, which is valid in SQLite but does not fit an
    // int32.
    const char* badKeys[] = {"unknownKind", "hugeInt", "intAsText", "strNull", "strAsBlob"};
    logLines().clear();
    {
        SqlitePrefStore s(path_);
        EXPECT_TRUE(s.ok());
        EXPECT_EQ(s.entries(), (std::vector<PrefStore::Entry>{{"goodInt", true, 5, ""}, {"goodStr", false, 0, "s"}}));
        for (const char* key : badKeys) {
            EXPECT_EQ(logLinesWith(std::string("'") + key + "'"), 1) << key << "\n" << allLog();
        }
        EXPECT_EQ(logLinesWith("key is not text"), 1) << allLog();
        // Gives the closing flush something to write, so the counts below show that the bad rows
        // survive a real write and not just a read.
        s.setInt("goodInt", 6);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // Asked of SQLite directly, because the store leaves these rows out of entries() and could not
    // show whether they are still in the file.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs WHERE key = ?1", -1, &stmt, nullptr), SQLITE_OK);
    for (const char* key : badKeys) {
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << key << " was dropped from the file";
        // The statement must be reset before the next key can be bound to it.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
}  // namespace tu
