// Clients that push the HTTP layer: Expect and HEAD, repeated credentials, too many connections from one
// address, a process out of file descriptors, a pre-compressed copy linked out of the site, and boards whose
// ranks must agree however they are asked for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;
namespace fs = std::filesystem;

std::vector<std::string> baseArgs(const TempDir& dir) {
    return {"--db",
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
            "--header-seconds",
            "5",
            "--temp",
            dir.path()};
}

bool sendAll(int fd, const std::string& text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Waits (with a deadline that only ends a hung run) until `done` holds.
template <class F>
bool eventually(F done, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ServerHttp, ContinueHeadAndRepeatedCredentials) {
    TempDir dir;
    ServerProcess server;
    ASSERT_TRUE(server.start(baseArgs(dir)));
    // Expect: 100-continue: the body is sent only once the server says so.
    int fd = connectTo(server.port());
    ASSERT_GE(fd, 0);
    std::string body = R"({"name": "Patient"})";
    ASSERT_TRUE(sendAll(fd, "POST /api/players HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n"));
    EXPECT_TRUE(readHead(fd).starts_with("HTTP/1.1 100 Continue")) << "no 100 Continue before the body";
    ASSERT_TRUE(sendAll(fd, body));
    EXPECT_TRUE(readHead(fd).starts_with("HTTP/1.1 201")) << "the body after 100 Continue was not taken";
    close(fd);

    // HEAD wherever GET answers: the same status and length, no body.
    Account who = registerPlayer(server.port(), "Header");
    for (const std::string target : {"/api/daily", "/api/board?limit=3", "/api/players/me"}) {
        auto get = request(server.port(), "GET", target, "", who.token);
        ASSERT_EQ(get.status, 200) << target;
        fd = connectTo(server.port());
        ASSERT_TRUE(
            sendAll(fd, "HEAD " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + who.token + "\r\n\r\n"));
        std::string head = readHead(fd);
        EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << target << ": " << head;
        EXPECT_NE(head.find("Content-Length: " + std::to_string(get.body.size())), std::string::npos) << head;
        // Nothing follows the head: the next bytes on the connection are the next answer's.
        ASSERT_TRUE(sendAll(fd, "GET /api/daily HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_TRUE(readHead(fd).starts_with("HTTP/1.1 200")) << "HEAD " << target << " sent a body";
        close(fd);
    }

    // Two credentials: refused, whichever is valid.
    auto twice = request(server.port(), "GET", "/api/players/me", "", who.token,
                         {"Authorization: Bearer " + std::string(64, 'a')});
    EXPECT_EQ(twice.status, 400) << twice.body;
    EXPECT_EQ(request(server.port(), "GET", "/api/players/me", "", who.token).status, 200);
}

TEST(ServerConnections, OneAddressAtItsCapLeavesOthersServed) {
    TempDir dir;
    ServerProcess server;
    auto args = baseArgs(dir);
    args.insert(args.end(), {"--connections-per-address", "8"});
    ASSERT_TRUE(server.start(args));
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(connectFrom(server.port(), "127.0.0.2"));
        ASSERT_GE(held.back(), 0);
        ASSERT_TRUE(sendAll(held.back(), "GET /api/daily HTTP/1.1\r\nHost: x\r\n\r\n"));  // now surely counted
        ASSERT_TRUE(readHead(held.back()).starts_with("HTTP/1.1 200"));
    }
    int extra = connectFrom(server.port(), "127.0.0.2");
    ASSERT_GE(extra, 0);
    std::string refused = readHead(extra);
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 503")) << "a ninth connection from one address was let in: " << refused;
    close(extra);
    EXPECT_EQ(request(server.port(), "GET", "/api/daily").status, 200) << "another address was turned away too";
    close(held.back());
    held.pop_back();
    EXPECT_TRUE(eventually([&] {
        int fd = connectFrom(server.port(), "127.0.0.2");
        bool in = sendAll(fd, "GET /api/daily HTTP/1.1\r\nHost: x\r\n\r\n") && readHead(fd).starts_with("HTTP/1.1 200");
        close(fd);
        return in;
    })) << "a closed connection still counted against its address";
    for (int fd : held) close(fd);
}

TEST(ServerConnections, OutOfDescriptorsShedsTheOldestIdleInsteadOfSpinning) {
    TempDir dir;
    ServerProcess server;
    server.openFileLimit = 96;  // its database, its pipes and a few dozen connections
    auto args = baseArgs(dir);
    // Idle connections are not let go by their own deadline within the test: only the shedding makes room.
    args.insert(args.end(),
                {"--connections-per-address", "0", "--threads", "2", "--workers", "1", "--header-seconds", "600"});
    ASSERT_TRUE(server.start(args));
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {  // more than the server can hold, each having sent nothing
        int fd = connectTo(server.port());
        if (fd >= 0) idle.push_back(fd);
    }
    // A newcomer is served: the listener let the oldest idle connections go to make room for it.
    EXPECT_TRUE(eventually([&] { return request(server.port(), "GET", "/api/daily", "", "", {}).status == 200; }))
        << "out of descriptors, the server served no one new";
    // Still out of descriptors, the newcomers keep coming and keep being served.
    for (int i = 0; i < 5; ++i) {
        int fd = connectTo(server.port());
        if (fd >= 0) idle.push_back(fd);
        EXPECT_TRUE(eventually([&] { return request(server.port(), "GET", "/api/daily").status == 200; }));
    }
    for (int fd : idle) close(fd);
    EXPECT_EQ(request(server.port(), "GET", "/api/daily").status, 200);
}

TEST(ServerConnections, TakesTheOpenFilesTheSystemAllowsNotTheDefault) {
    TempDir dir;
    ServerProcess server;
    server.openFileLimit = 4096;
    server.openFileSoftLimit = 96;  // as a shell's default soft limit, far below the hard one
    auto args = baseArgs(dir);
    args.insert(args.end(), {"--connections-per-address", "0", "--header-seconds", "600"});
    ASSERT_TRUE(server.start(args));
    std::vector<int> held;
    for (int i = 0; i < 300; ++i) {
        held.push_back(connectTo(server.port()));
        ASSERT_GE(held.back(), 0);
    }
    ASSERT_EQ(request(server.port(), "GET", "/api/daily").status, 200);
    // The first connection is still open: nothing had to be let go to make room.
    ASSERT_TRUE(sendAll(held.front(), "GET /api/daily HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(readHead(held.front()).starts_with("HTTP/1.1 200")) << "the server kept to its soft limit";
    for (int fd : held) close(fd);
}

TEST(ServerStatic, EveryFileSentLiesInsideTheSite) {
    TempDir dir, outside;
    fs::create_directories(dir.path() + "/site/sub");
    std::ofstream(dir.path() + "/site/sub/b.txt") << "inside";
    std::ofstream(dir.path() + "/site/sub/c.txt") << "plain";
    std::ofstream(dir.path() + "/site/sub/c.txt.gz") << "gzipped inside";
    std::ofstream(outside.path() + "/secret") << "outside secret";
    fs::create_symlink(outside.path() + "/secret", dir.path() + "/site/sub/b.txt.br");
    fs::create_symlink(outside.path() + "/secret", dir.path() + "/site/sub/b.txt.gz");
    ServerProcess server;
    auto args = baseArgs(dir);
    args.insert(args.end(), {"--site", dir.path() + "/site"});
    ASSERT_TRUE(server.start(args));
    struct Case {
        const char* path;
        const char* accept;
        const char* body;
        const char* coding;
    };
    const Case cases[] = {
        {"/sub/b.txt", "br", "inside", ""},
        {"/sub/b.txt", "gzip, br", "inside", ""},
        {"/sub/b.txt", "", "inside", ""},
        {"/sub/c.txt", "gzip", "gzipped inside", "gzip"},  // a copy inside the site is still sent
    };
    for (const auto& c : cases) {
        auto r = request(server.port(), "GET", c.path, "", "", {std::string("Accept-Encoding: ") + c.accept});
        EXPECT_EQ(r.status, 200) << c.path << " " << c.accept;
        EXPECT_EQ(r.body, c.body) << c.path << " " << c.accept;
        EXPECT_EQ(r.headers.count("content-encoding") ? r.headers["content-encoding"] : "", c.coding);
    }
}

// The boards' ranks from every way of asking agree with one full reading of the board: ties (the earlier entry
// first), a player's better round replacing the earlier one, the first and the last places.
TEST(ServerBoards, AroundAgreesWithTheBoardEverywhere) {
    TempDir dir;
    ServerProcess server;
    ASSERT_TRUE(server.start(baseArgs(dir)));
    std::mt19937 random(7);
    std::vector<Account> players;
    std::vector<long long> submissions;
    for (int i = 0; i < 24; ++i) {
        players.push_back(registerPlayer(server.port(), "ranked " + std::to_string(i)));
        for (int round = 0; round < 2; ++round) {
            long long score = 100 * (random() % 8);  // few distinct scores: many ties
            auto [id, seed] = newRound(server.port(), players.back().token);
            auto r = request(server.port(), "POST", "/api/rounds/" + id + "/replay?score=0",
                             testReplay(seed, score, {}, id), players.back().token);
            ASSERT_EQ(r.status, 202) << r.body;
            ASSERT_EQ(waitVerdict(server.port(), players.back().token, r.json()["submission"]).value("status", ""),
                      "accepted");
        }
    }
    json all = request(server.port(), "GET", "/api/board?limit=100").json()["entries"];
    ASSERT_EQ(all.size(), players.size()) << "one line per player";
    for (std::size_t i = 1; i < all.size(); ++i) {
        bool ordered = all[i - 1]["score"] > all[i]["score"] ||
                       (all[i - 1]["score"] == all[i]["score"] && all[i - 1]["entry"] < all[i]["entry"]);
        EXPECT_TRUE(ordered) << "places " << i << " and " << i + 1 << " are out of order";
        EXPECT_EQ(all[i]["rank"], i + 1);
    }
    for (const json& line : all) {
        long long rank = line["rank"];
        json around = request(server.port(), "GET",
                              "/api/board/around?player=" + std::to_string(line["player"].get<long long>()) + "&span=2")
                          .json();
        EXPECT_EQ(around["rank"], rank);
        std::size_t first = static_cast<std::size_t>(std::max(1LL, rank - 2));
        std::size_t last = static_cast<std::size_t>(std::min<long long>(all.size(), rank + 2));
        ASSERT_EQ(around["entries"].size(), last - first + 1) << "around rank " << rank;
        for (std::size_t k = 0; k < around["entries"].size(); ++k) {
            EXPECT_EQ(around["entries"][k], all[first - 1 + k]) << "around rank " << rank;
        }
    }
}

}  // namespace
