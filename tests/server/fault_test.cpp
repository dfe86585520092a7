// Faults of the server, not of the records: a kill -9 of the server, its verifier killed from outside or
// missing, its temp folder or database disk full, its database read-only. An acknowledged submission is never
// lost and an honest one ends accepted once the fault passes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

// Hands rounds to a server, breaks something around it and then asks the server itself what became
// of them. Tokens, rounds and records or submission ids are kept in small structs, so that a round
// can be sent again or asked about after the fault. SmallDisk provides the disk faults, faultArgs
// the shared command line, and eventually together with status waits for a state to show. Where a
// fault can be lifted, the test lifts it before it waits for the final verdicts.
struct Pending {
    Account who;
    std::string round;
    std::string replay;
};

// Many players each with one round, so that each acknowledged round is one line of the board.
std::vector<Pending> prepare(int port, int count) {
    std::vector<Pending> out;
    for (int i = 0; i < count; ++i) {
        Pending p{registerPlayer(port, "crash" + std::to_string(i)), {}, {}};
        auto [round, seed] = newRound(port, p.who.token);
        p.round = round;
        // The scores run from 1000 up, one per player. The 100 ms of sleep makes verification
        // slower than submitting, so work is still queued when the kill comes.
        p.replay = testReplay(seed, 1000 + i, {{"sleep-ms", 100}}, round);
        out.push_back(p);
    }
    return out;
}

// Sends the same bytes every time, so a repeat is a resend: it gets the first submission's id if
// that was stored, and is taken as new if not. The claim of 1 is below every score from prepare().
Reply send(int port, const Pending& p) {
    return request(port, "POST", "/api/rounds/" + p.round + "/replay?score=1", p.replay, p.who.token);
}

TEST(ServerFaults, KilledMidSubmissionsLosesNoAcknowledgedRoundAndCountsNoneTwice) {
    TempDir dir;
    // Kept in a variable because the second start must use the same database; that is where the
    // acknowledged rounds have to be found.
    std::vector<std::string> args = {"--db",
                                     dir.path() + "/board.db",
                                     "--verifier",
                                     TIERUP_TEST_VERIFIER,
                                     "--no-record-check",
                                     "--workers",
                                     "2",
                                     "--rate-address",
                                     "0",
                                     "--rate-register",
                                     "0",
                                     "--rate-token",
                                     "0",
                                     "--verify-wall",
                                     "5",
                                     "--temp",
                                     dir.path()};
    ServerProcess server;
    ASSERT_TRUE(server.start(args));
    auto pending = prepare(server.port(), 40);

    std::mutex mutex;
    std::vector<std::size_t> acknowledged;
    // Hands out each index once, so no two clients send the same round.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            // Takes the next index and checks it in one expression; a thread ends when the index
            // reaches 40. After the kill the remaining sends simply bring no 202, and the threads
            // run out quickly.
            for (std::size_t i; (i = next++) < pending.size();) {
                if (send(server.port(), pending[i]).status == 202) {
                    // The main thread reads the vector while the clients add to it, so both sides
                    // take the lock.
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(i);
                }
            }
        });
    }
    while (true) {  // kill once some are in, with more on the way and the queue still busy
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Held only to the end of the turn. The sleep comes before it, so clients can record their
        // acknowledgements in between.
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 12) break;
    }
    server.kill9();
    // Once all clients have ended, the list no longer changes and is read without the lock from
    // here on.
    for (auto& t : clients) t.join();
    ASSERT_LT(acknowledged.size(), pending.size()) << "the kill came too late to prove anything";

    ASSERT_TRUE(server.start(args));
    for (std::size_t i : acknowledged) {
        // The resend supplies the id: the restarted server must recognise the round and answer
        // with its submission. If it does not, the id falls back to 0.
        json v = waitVerdict(server.port(), pending[i].who.token,
                             send(server.port(), pending[i]).json().value("submission", 0LL));
        EXPECT_EQ(v.value("status", ""), "accepted") << "acknowledged round " << i << " was lost: " << v.dump();
    }
    // Rounds never acknowledged may or may not have been stored; a resend settles each, once.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        auto r = send(server.port(), pending[i]);
        // 200 means the round had been stored before the kill, 202 that it is stored only now.
        // Both must end accepted.
        ASSERT_TRUE(r.status == 200 || r.status == 202) << r.body;
        EXPECT_EQ(waitVerdict(server.port(), pending[i].who.token, r.json()["submission"]).value("status", ""),
                  "accepted");
    }
    // The limit of 100 is above the 40 rounds, so a round counted twice would show as an extra
    // entry and not be cut off.
    json board = request(server.port(), "GET", "/api/board?limit=100").json();
    ASSERT_EQ(board["entries"].size(), pending.size()) << "every round is on the board once";
    // Forty entries alone could hide one player twice and another missing; forty different ids
    // rule that out.
    std::set<long long> players;
    for (const auto& e : board["entries"]) players.insert(e["player"].get<long long>());
    EXPECT_EQ(players.size(), pending.size());
}

// A small file system of the test's own (tmpfs), so that "full" and "read-only" are real; skipped where the
// test may not mount.
class SmallDisk {
public:
    // Mounting needs privileges the test may lack. A constructor cannot skip a test, so the result
    // is kept and each test asks mounted() first.
    SmallDisk(const std::string& path, const char* size) : path_(path) {
        std::filesystem::create_directories(path);
        mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount away even while a process still has files open on it. The
        // tests declare the disk after their TempDir, so it is unmounted before the folder goes.
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    /// Writes a filler file until the disk refuses; false when it never did.
    bool fill() {
        std::FILE* f = std::fopen((path_ + "/filler").c_str(), "wb");
        if (!f) return false;
        std::string block(4096, 'x');
        // fwrite may only fill the stream's buffer, so the flush is needed to see the disk refuse.
        // Whichever of the two fails first ends the loop.
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
        return true;
    }
    // Removing the filler gives back the space fill() took; the server's own files stay.
    void free() { std::filesystem::remove(path_ + "/filler"); }
    // A remount changes the flags of the existing mount and keeps its files. The kernel refuses it
    // while a file there is open for writing, so the server has to be stopped first.
    bool readOnly() { return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string path_;
    bool mounted_ = false;
};

// Asks once, without waiting, and gives an empty string when the answer has no status, so a
// comparison simply fails.
std::string status(int port, const Account& who, long long submission) {
    return request(port, "GET", "/api/submissions/" + std::to_string(submission), "", who.token)
        .json()
        .value("status", "");
}

// Waits (with a deadline that only ends a hung run) until `done` holds.
template <class F>
bool eventually(F done, int seconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the clock, so it is tried at least once and a state already
    // reached returns without a sleep.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Database, temp folder and verifier are given separately, so that a test can break one and leave
// the others working.
std::vector<std::string> faultArgs(const TempDir& /*dir*/, const std::string& db, const std::string& temp,
                                   const std::string& verifier = TIERUP_TEST_VERIFIER) {
    // The retry delays of 300 to 1000 ms are short against the 60 s the tests wait, so several
    // tries fit in after a fault is lifted.
    return {"--db",
            db,
            "--verifier",
            verifier,
            "--no-record-check",
            "--workers",
            "2",
            "--rate-address",
            "0",
            "--rate-register",
            "0",
            "--rate-token",
            "0",
            "--verify-wall",
            "20",
            "--temp",
            temp,
            "--retry-base-ms",
            "300",
            "--retry-max-ms",
            "1000"};
}

struct Sent {
    Account who;
    long long submission = 0;
};

// Registers a player, draws a round and submits it. A function that returns a value cannot use
// ASSERT, so a refusal is only recorded here and leaves the id at 0.
Sent submitOne(int port, const std::string& name, long long score, const std::map<std::string, long long>& extra = {}) {
    Sent s{registerPlayer(port, name), 0};
    auto [round, seed] = newRound(port, s.who.token);
    auto r = request(port, "POST", "/api/rounds/" + round + "/replay?score=1", testReplay(seed, score, extra, round),
                     s.who.token);
    EXPECT_EQ(r.status, 202) << r.body;
    s.submission = r.json().value("submission", 0LL);
    return s;
}

TEST(ServerFaults, VerifierKilledFromOutsideIsTheServersFailureAndIsRetried) {
    TempDir dir;
    ServerProcess server;
    // The path reaches the verifier through the environment given to the server. Each run writes a
    // line that starts with its process id, which serves both to find the child and to count the
    // runs.
    std::string log = dir.path() + "/runs.log";
    ASSERT_TRUE(
        server.start(faultArgs(dir, dir.path() + "/board.db", dir.path()), {{"TIERUP_TEST_VERIFIER_LOG", log}}));
    // The 1.5 s of sleep leave time to read the process id and kill the child while it is still
    // playing.
    Sent s = submitOne(server.port(), "Killed Child", 500, {{"sleep-ms", 1500}});
    pid_t child = 0;
    ASSERT_TRUE(eventually([&] {
        // Opened anew on each try, because the file may not exist or may still be empty the first
        // time.
        std::ifstream in(log);
        return static_cast<bool>(in >> child);
    })) << "the verifier never ran";
    ::kill(child, SIGKILL);  // as the OOM killer would: the record did nothing wrong
    json v = waitVerdict(server.port(), s.who.token, s.submission, 60000);
    EXPECT_EQ(v.value("status", ""), "accepted") << v.dump();
    int runs = 0;
    std::ifstream in(log);
    // One line per run, so the killed one and its repeat make exactly 2; a third would mean a
    // needless retry.
    for (std::string line; std::getline(in, line);) ++runs;
    EXPECT_EQ(runs, 2) << "played once, killed, and once more";
}

TEST(ServerFaults, MissingVerifierLeavesRoundsWaitingUntilItIsBack) {
    TempDir dir;
    ServerProcess server;
    // Nothing exists at this path yet, and the server must start and take rounds all the same.
    std::string verifier = dir.path() + "/verifier";
    ASSERT_TRUE(server.start(faultArgs(dir, dir.path() + "/board.db", dir.path(), verifier)));
    std::vector<Sent> sent;
    for (int i = 0; i < 3; ++i) sent.push_back(submitOne(server.port(), "waiter " + std::to_string(i), 100 + i));
    for (const auto& s : sent) {
        EXPECT_TRUE(eventually([&] { return status(server.port(), s.who, s.submission) == "waiting"; }))
            << "a round the server could not verify is not shown as waiting";
    }
    // Several tries later, still waiting: nothing the record did is held against it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& s : sent) EXPECT_EQ(status(server.port(), s.who, s.submission), "waiting");
    std::filesystem::copy_file(TIERUP_TEST_VERIFIER, verifier);
    // The server runs this copy as a program, so the owner must have the right to execute it.
    std::filesystem::permissions(verifier, std::filesystem::perms::owner_all);
    // Nothing is sent again: the server has to pick up the waiting rounds by itself.
    for (const auto& s : sent) {
        EXPECT_EQ(waitVerdict(server.port(), s.who.token, s.submission, 60000).value("status", ""), "accepted");
    }
}

TEST(ServerFaults, FullTempFolderLeavesRoundsWaitingUntilThereIsRoom) {
    TempDir dir;
    // Only the temp folder is on the small disk. The database stays outside, so rounds can still
    // be stored and acknowledged while the temp folder is full.
    SmallDisk temp(dir.path() + "/temp", "256k");
    if (!temp.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    ServerProcess server;
    ASSERT_TRUE(server.start(faultArgs(dir, dir.path() + "/board.db", dir.path() + "/temp")));
    // Filled after the start, so the server comes up normally and meets the full folder only when
    // it verifies.
    ASSERT_TRUE(temp.fill());
    std::vector<Sent> sent;
    for (int i = 0; i < 3; ++i) sent.push_back(submitOne(server.port(), "cramped " + std::to_string(i), 200 + i));
    for (const auto& s : sent) {
        EXPECT_TRUE(eventually([&] { return status(server.port(), s.who, s.submission) == "waiting"; }));
    }
    temp.free();
    for (const auto& s : sent) {
        EXPECT_EQ(waitVerdict(server.port(), s.who.token, s.submission, 60000).value("status", ""), "accepted");
    }
}

TEST(ServerFaults, FullDatabaseDiskAnswersLaterAndLosesNoAcknowledgedRound) {
    TempDir dir;
    SmallDisk disk(dir.path() + "/db", "8m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    ServerProcess server;
    ASSERT_TRUE(server.start(faultArgs(dir, dir.path() + "/db/board.db", dir.path())));
    // Rounds with room to spare in them (a long record), so that a full disk cannot take one in its slack.
    std::map<std::string, long long> padding;
    for (int i = 0; i < 6000; ++i) padding["pad" + std::to_string(i)] = i;
    // Keeps the seed and not the finished record; send() builds it from the same values each time,
    // so a repeat carries the same bytes.
    struct InHand {
        Account who;
        std::string round;
        std::uint32_t seed;
    };
    std::vector<InHand> players;  // a round in hand each, sent while the disk is full
    // Registering and drawing a round write to the database too, so both must be done before the
    // disk is full.
    for (int i = 0; i < 4; ++i) {
        Account who = registerPlayer(server.port(), "full disk " + std::to_string(i));
        auto [round, seed] = newRound(server.port(), who.token);
        players.push_back({who, round, seed});
    }
    auto send = [&](const InHand& p) {
        return request(server.port(), "POST", "/api/rounds/" + p.round + "/replay?score=1",
                       testReplay(p.seed, 400, padding, p.round), p.who.token);
    };
    // Acknowledged before the fill, but its verification sleeps for 1 s, so the disk can fill
    // before its verdict is due to be stored.
    Sent before = submitOne(server.port(), "before the fill", 300, {{"sleep-ms", 1000}});
    ASSERT_TRUE(disk.fill());
    std::vector<Sent> acknowledged = {before};
    int refused = 0;
    for (const auto& p : players) {
        auto r = send(p);
        // Either answer is allowed for a single round, but it is binding: a 202 is checked below
        // as acknowledged, and anything else must be a 503.
        if (r.status == 202) {
            acknowledged.push_back({p.who, r.json().value("submission", 0LL)});
        } else {
            EXPECT_EQ(r.status, 503) << "a full disk is the server's passing trouble: " << r.body;
            EXPECT_TRUE(r.headers.count("retry-after")) << "a 503 says when to come back";
            ++refused;
        }
    }
    EXPECT_GT(refused, 0) << "the disk was never full for the server";
    EXPECT_EQ(request(server.port(), "GET", "/api/board").status, 200) << "reads go on";
    disk.free();
    for (const auto& s : acknowledged) {
        EXPECT_EQ(waitVerdict(server.port(), s.who.token, s.submission, 60000).value("status", ""), "accepted")
            << "an acknowledged round was lost";
    }
    // What was refused with 503 is sent again, taken and accepted.
    for (const auto& p : players) {
        auto r = send(p);
        // Rounds taken during the fault answer 200 with their old id, the refused ones 202 as new.
        ASSERT_TRUE(r.status == 202 || r.status == 200) << r.status << " " << r.body;
        EXPECT_EQ(waitVerdict(server.port(), p.who.token, r.json().value("submission", 0LL), 60000).value("status", ""),
                  "accepted");
    }
}

TEST(ServerFaults, RefusesToStartOnADatabaseItCannotWrite) {
    TempDir dir;
    SmallDisk disk(dir.path() + "/db", "8m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string db = dir.path() + "/db/board.db";
    {
        // The first run only creates the database, so that the second fails on writing to it and
        // not on a missing file. It is stopped before the remount, which open files would prevent.
        ServerProcess first;  // makes the database
        ASSERT_TRUE(first.start(faultArgs(dir, db, dir.path())));
        first.stop();
    }
    ASSERT_TRUE(disk.readOnly());
    // Run through the shell to catch its output, with stderr joined in. Port 0 lets the system
    // choose a free one, and timeout ends a server that does start, so that reading its output
    // cannot go on forever.
    std::string command = std::string("timeout 30 ") + TIERUP_SERVER_EXE + " --listen 127.0.0.1:0 --db " + db +
                          " --verifier " + TIERUP_TEST_VERIFIER + " 2>&1";
    std::FILE* out = popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    int status = pclose(out);
    // timeout also exits with a nonzero code when it has to end the program, so the code alone
    // proves little. The two checks on the text show that it never listened and named the cause.
    EXPECT_NE(WEXITSTATUS(status), 0) << "it started on a read-only database: " << text;
    EXPECT_EQ(text.find("listening"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be written"), std::string::npos) << text;
}

}  // namespace
