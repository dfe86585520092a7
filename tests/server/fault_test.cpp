// Crashes of the server: an acknowledged submission outlives a kill -9 and is counted once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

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
        p.replay = testReplay(seed, 1000 + i, {{"sleep-ms", 100}}, round);
        out.push_back(p);
    }
    return out;
}

Reply send(int port, const Pending& p) {
    return request(port, "POST", "/api/rounds/" + p.round + "/replay?score=1", p.replay, p.who.token);
}

TEST(ServerFaults, KilledMidSubmissionsLosesNoAcknowledgedRoundAndCountsNoneTwice) {
    TempDir dir;
    std::vector<std::string> args = {"--db", dir.path() + "/board.db", "--verifier", TIERUP_TEST_VERIFIER, "--no-record-check",
                                     "--workers", "2", "--rate-address", "0", "--rate-register", "0",
                                     "--rate-token", "0", "--verify-wall", "5", "--temp", dir.path()};
    ServerProcess server;
    ASSERT_TRUE(server.start(args));
    auto pending = prepare(server.port(), 40);

    std::mutex mutex;
    std::vector<std::size_t> acknowledged;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            for (std::size_t i; (i = next++) < pending.size();) {
                if (send(server.port(), pending[i]).status == 202) {
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(i);
                }
            }
        });
    }
    while (true) {  // kill once some are in, with more on the way and the queue still busy
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 12) break;
    }
    server.kill9();
    for (auto& t : clients) t.join();
    ASSERT_LT(acknowledged.size(), pending.size()) << "the kill came too late to prove anything";

    ASSERT_TRUE(server.start(args));
    for (std::size_t i : acknowledged) {
        json v = waitVerdict(server.port(), pending[i].who.token,
                             send(server.port(), pending[i]).json().value("submission", 0LL));
        EXPECT_EQ(v.value("status", ""), "accepted") << "acknowledged round " << i << " was lost: " << v.dump();
    }
    // Rounds never acknowledged may or may not have been stored; a resend settles each, once.
    for (std::size_t i = 0; i < pending.size(); ++i) {
        auto r = send(server.port(), pending[i]);
        ASSERT_TRUE(r.status == 200 || r.status == 202) << r.body;
        EXPECT_EQ(waitVerdict(server.port(), pending[i].who.token, r.json()["submission"]).value("status", ""),
                  "accepted");
    }
    json board = request(server.port(), "GET", "/api/board?limit=100").json();
    ASSERT_EQ(board["entries"].size(), pending.size()) << "every round is on the board once";
    std::set<long long> players;
    for (const auto& e : board["entries"]) players.insert(e["player"].get<long long>());
    EXPECT_EQ(players.size(), pending.size());
}

}  // namespace
