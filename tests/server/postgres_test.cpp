// Several servers on one PostgreSQL (a cluster this test starts and stops): the API on PostgreSQL, each job
// verified once with two servers taking jobs, and a server killed mid-verification leaving its jobs to the other.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

// Runs real server processes against a throwaway PostgreSQL cluster that the fixture starts before
// each test and stops after it. The servers of one test share that database and one temp folder,
// so whatever one server stores must be visible through the other. Runs of the verifier are
// counted through a log file in that folder, whose path is handed to the servers in their
// environment. Servers are locals of the test bodies, so they are killed before the fixture's
// cluster goes away.
class ServerPostgres : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the bodies can rely
    // on a started cluster.
    void SetUp() override {
        if (PgCluster::binDir().empty()) GTEST_SKIP() << "Debian's postgresql is not installed (./tierup deps)";
        ASSERT_TRUE(cluster.start()) << "initdb/pg_ctl failed";
    }

    std::vector<std::string> args(const std::string& workers = "2") {
        return {"--db",
                cluster.url(),
                "--verifier",
                TIERUP_TEST_VERIFIER,
                "--no-record-check",
                "--workers",
                workers,
                "--rate-address",
                "0",
                "--rate-register",
                "0",
                "--rate-token",
                "0",
                "--verify-wall",
                "4",
                "--lease-margin",
                "1",
                "--temp",
                dir.path()};
    }
    // Both servers get the same path, so the runs of both add up in one file.
    std::map<std::string, std::string> logEnv() { return {{"TIERUP_TEST_VERIFIER_LOG", dir.path() + "/runs.log"}}; }
    // Before the first run there is no file; the stream then fails to open and the count is 0,
    // which lets a test poll from the start.
    int verifications() {
        std::ifstream in(dir.path() + "/runs.log");
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    }

    // Players with one slow round each, submitted alternately to the two servers; the submission ids.
    std::vector<std::pair<Account, long long>> submitMany(int a, int b, int count, int sleepMs) {
        std::vector<std::pair<Account, long long>> out;
        for (int i = 0; i < count; ++i) {
            // Even rounds go to a and odd ones to b; passing the same port twice sends them all to
            // one server.
            int port = i % 2 ? b : a;
            Account who = registerPlayer(port, "pg player " + std::to_string(i));
            auto [round, seed] = newRound(port, who.token);
            // The claim in the URL is 1 while the record says 10 + i, so 16 rounds carry the
            // scores 10 to 25.
            auto r = request(port, "POST", "/api/rounds/" + round + "/replay?score=1",
                             testReplay(seed, 10 + i, {{"sleep-ms", sleepMs}}, round), who.token);
            EXPECT_EQ(r.status, 202) << r.body;
            out.emplace_back(who, r.json().value("submission", 0LL));
        }
        return out;
    }

    TempDir dir;
    PgCluster cluster;
};

// The name holds SQL quoting and is exactly 20 characters, the longest accepted. The second
// spelling differs only in case and in 0 for o, so it folds to the same key and must get a 409.
TEST_F(ServerPostgres, RoundsAndNamesWorkTheSameOnPostgres) {
    ServerProcess server;
    ASSERT_TRUE(server.start(args()));
    Account bobby = registerPlayer(server.port(), "Rob'); DROP TABLE x;");
    ASSERT_FALSE(bobby.token.empty());
    EXPECT_EQ(request(server.port(), "POST", "/api/players", json{{"name", "R0B'); DROP TABLE X;"}}.dump()).status,
              409);
    auto [round, seed] = newRound(server.port(), bobby.token);
    std::string replay = testReplay(seed, 777, {}, round);
    // The claim of 700 is below the record's 777; the board must show 777, the score from the
    // record.
    auto r = request(server.port(), "POST", "/api/rounds/" + round + "/replay?score=700", replay, bobby.token);
    ASSERT_EQ(r.status, 202);
    json v = waitVerdict(server.port(), bobby.token, r.json()["submission"]);
    ASSERT_EQ(v["status"], "accepted") << v.dump();
    json board = request(server.port(), "GET", "/api/board").json();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Rob'); DROP TABLE x;");
    EXPECT_EQ(board["entries"][0]["score"], 777);
    auto fetched =
        request(server.port(), "GET", "/api/entries/" + std::to_string(v["entry"].get<long long>()) + "/replay");
    EXPECT_EQ(fetched.body, replay) << "bytes survive the round trip through bytea";
    // Two players asking for the day's round must be dealt the same seed.
    auto [daily1, s1] = newRound(server.port(), bobby.token, true);
    Account other = registerPlayer(server.port(), "Other");
    auto [daily2, s2] = newRound(server.port(), other.token, true);
    EXPECT_EQ(s1, s2);
}

TEST_F(ServerPostgres, TwoServersVerifyEachJobOnce) {
    ServerProcess a, b;
    ASSERT_TRUE(a.start(args(), logEnv()));
    ASSERT_TRUE(b.start(args(), logEnv()));
    auto jobs = submitMany(a.port(), b.port(), 16, 150);
    // Every verdict is asked of a, although the odd jobs were submitted to b: either server must
    // answer for any job.
    for (const auto& [who, id] : jobs) {
        EXPECT_EQ(waitVerdict(a.port(), who.token, id).value("status", ""), "accepted");
    }
    // Counted only after all verdicts are in; a job taken by both servers would make it 17 or
    // more.
    EXPECT_EQ(verifications(), 16) << "no job was verified by both servers";
    // The other server's board follows the database within its refresh: wait for it (a deadline ends a hung run).
    std::size_t seen = 0;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         seen != 16u && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        seen = request(b.port(), "GET", "/api/board?limit=100").json()["entries"].size();
    }
    EXPECT_EQ(seen, 16u);
}

TEST_F(ServerPostgres, KilledServersJobsAreFinishedByTheOther) {
    ServerProcess a, b;
    ASSERT_TRUE(a.start(args(), logEnv()));
    // All six jobs go to a before b exists. Their sleeps add up to 9 s, so work is left when a is
    // killed after the first logged run.
    auto jobs = submitMany(a.port(), a.port(), 6, 1500);
    ASSERT_TRUE(b.start(args("1"), logEnv()));
    // a has leased jobs and is verifying them (waited for; the deadline only ends a hung run)
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
         verifications() < 1 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(verifications(), 1);
    // SIGKILL leaves a no chance to hand its jobs back, and kill9 returns only once the process is
    // gone.
    a.kill9();
    for (const auto& [who, id] : jobs) {
        // The 40 s count for each job anew. The number of runs is not checked here, since a job
        // interrupted on a may rightly be run again on b.
        EXPECT_EQ(waitVerdict(b.port(), who.token, id, 40000).value("status", ""), "accepted")
            << "submission " << id << " was left behind";
    }
    json board = request(b.port(), "GET", "/api/board?limit=100").json();
    EXPECT_EQ(board["entries"].size(), jobs.size()) << "each once";
    std::set<long long> entries;
    // The set drops repeated ids, so six entries with a duplicate among them would leave five and
    // fail below.
    for (const auto& e : board["entries"]) entries.insert(e["entry"].get<long long>());
    EXPECT_EQ(entries.size(), jobs.size());
}

}  // namespace
