// The score server's API against a real server process on SQLite: a round from registration to the board,
// and every kind of hostile input, each refused with its reason while the server keeps serving others.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

// Each test gets a fresh temp folder and a server that SetUp starts on it, and then talks to that
// server over its port. The usual path is registerPlayer for a token, newRound for a round id and
// its seed, testReplay for a record built from both, submit for the answer at the door, and
// verdict for the outcome after verification. Tests that need other limits call startServer again,
// which replaces the process but keeps the database path. The port is asked of the harness on
// every call, so a restart needs no bookkeeping.
class ServerApi : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // did not start.
    void SetUp() override { ASSERT_TRUE(startServer({})); }

    // Starts the server with the defaults below plus `extra`, and returns whether it came up. It
    // can be called again within a test; the database path stays the same, so the new process
    // opens the board of the one before.
    bool startServer(std::vector<std::string> extra) {
        // The rates are 0 so that ordinary tests can send many requests without meeting a 429. The
        // CPU limit of 1 is far below the wall limit of 30, so a spinning replay fails for its CPU
        // use first. SlowSenderIsCutOffWhileOthersAreServed measures against the body limit of 2.
        std::vector<std::string> args = {"--db",
                                         dir.path() + "/board.db",
                                         "--verifier",
                                         TIERUP_TEST_VERIFIER,
                                         "--no-record-check",
                                         "--workers",
                                         "2",
                                         "--verify-wall",
                                         "30",
                                         "--verify-cpu",
                                         "1",
                                         "--rate-address",
                                         "0",
                                         "--rate-register",
                                         "0",
                                         "--rate-token",
                                         "0",
                                         "--header-seconds",
                                         "2",
                                         "--body-seconds",
                                         "2",
                                         "--temp",
                                         dir.path()};
        // The extras go last because some repeat a default: with "--rate-token 0" followed by
        // "--rate-token 2", the flood test needs the 2 to win.
        args.insert(args.end(), extra.begin(), extra.end());
        // The old process must be gone before the next opens the same database. On the call from
        // SetUp nothing runs yet.
        server.stop();
        return server.start(args);
    }
    int port() const { return server.port(); }

    // Submits `replay` for the round with the claimed score; the submit answer.
    Reply submit(const Account& who, const std::string& round, long long claimed, const std::string& replay) {
        // The claim travels in the query and the record in the body, so a test can make the two
        // disagree.
        return request(port(), "POST", "/api/rounds/" + round + "/replay?score=" + std::to_string(claimed), replay,
                       who.token);
    }
    // The verdict of an accepted submit, or of the refusal at the door.
    json verdict(const Account& who, const Reply& submitted) {
        // Both 202 (newly taken) and 200 (a resend) carry a submission id to wait on. Any other
        // answer has none, so its error body is returned as it is; callers must then expect
        // "error" in place of "status".
        if (submitted.status != 202 && submitted.status != 200) return submitted.json();
        return waitVerdict(port(), who.token, submitted.json()["submission"].get<long long>());
    }
    // Uses EXPECT, so a failure is recorded but the caller's loop goes on. The board is asked
    // because it needs no token.
    void expectServing() {
        auto board = request(port(), "GET", "/api/board");
        EXPECT_EQ(board.status, 200) << "the server stopped serving others";
    }

    // Declared before the server: members are destroyed in reverse order, so the process object
    // goes before the folder that holds its database.
    TempDir dir;
    ServerProcess server;
};

// Follows one round all the way, then tries to use it a second time, first with the same record
// and then with a different one.
TEST_F(ServerApi, RoundGoesFromRegistrationToTheBoardWithTheVerifiedScore) {
    Account alice = registerPlayer(port(), "Alice");
    ASSERT_FALSE(alice.token.empty());
    auto [round, seed] = newRound(port(), alice.token);
    ASSERT_EQ(round.size(), 32u);
    std::string replay = testReplay(seed, 4321, {}, round);
    // The claim of 4000 is below the 4321 in the record and is still accepted; the cheat test
    // covers a claim above the played score.
    auto submitted = submit(alice, round, 4000, replay);
    ASSERT_EQ(submitted.status, 202) << submitted.body;
    json v = verdict(alice, submitted);
    ASSERT_EQ(v["status"], "accepted") << v.dump();
    EXPECT_EQ(v["score"], 4321) << "the board carries the score the server computed, not the claim";

    json board = request(port(), "GET", "/api/board?limit=5").json();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "Alice");
    EXPECT_EQ(board["entries"][0]["score"], 4321);
    EXPECT_EQ(board["entries"][0]["rank"], 1);

    // The same bytes for the same round must lead back to the stored submission with its old id,
    // which lets a client that lost the first answer send again without harm.
    auto again = submit(alice, round, 4000, replay);
    EXPECT_EQ(again.status, 200) << "a resend answers the first submission";
    EXPECT_EQ(again.json()["submission"], submitted.json()["submission"]);
    // This record is valid in itself, with the right seed and round, and is refused only because
    // the round has already been used.
    auto other = submit(alice, round, 10, testReplay(seed, 10, {}, round));
    EXPECT_EQ(other.status, 409);
    EXPECT_EQ(request(port(), "GET", "/api/board").json()["entries"].size(), 1u) << "a round counts once";

    // The entry id comes from the verdict and is not the submission id. No token is passed, and
    // the stored record must come back byte for byte.
    auto fetched = request(port(), "GET", "/api/entries/" + std::to_string(v["entry"].get<long long>()) + "/replay");
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, replay);
    EXPECT_EQ(request(port(), "GET", "/api/players/me", "", alice.token).json()["name"], "Alice");
}

// Player i plays 100*i and 100*i+50, so the best scores are 0+50, 150, 250, 350, 450, 550 and 650,
// one rank for each player.
TEST_F(ServerApi, BoardRanksBestPerPlayerAndShowsTheEntriesAroundOne) {
    std::vector<Account> players;
    for (int i = 0; i < 7; ++i) {
        players.push_back(registerPlayer(port(), "player" + std::string(1, char('a' + i))));
        for (int score : {100 * i, 100 * i + 50}) {  // the better of two rounds counts
            auto [round, seed] = newRound(port(), players.back().token);
            // Each verdict is awaited before the next round is sent, so the board is complete when
            // the loop ends.
            ASSERT_EQ(verdict(players.back(),
                              submit(players.back(), round, score, testReplay(seed, score, {}, round)))["status"],
                      "accepted");
        }
    }
    // The three best are 650, 550 and 450. A board that listed every round would show 650, 600 and
    // 550 instead.
    json top = request(port(), "GET", "/api/board?limit=3").json();
    ASSERT_EQ(top["entries"].size(), 3u);
    EXPECT_EQ(top["entries"][0]["score"], 650);
    EXPECT_EQ(top["entries"][2]["score"], 450);
    // players[3] has 350 as best, with 450, 550 and 650 above it, hence rank 4. A span of 1 adds
    // one neighbour on each side: ranks 3, 4 and 5.
    json around =
        request(port(), "GET", "/api/board/around?player=" + std::to_string(players[3].id) + "&span=1").json();
    EXPECT_EQ(around["rank"], 4);
    ASSERT_EQ(around["entries"].size(), 3u);
    EXPECT_EQ(around["entries"][0]["rank"], 3);
    EXPECT_EQ(around["entries"][1]["player"], players[3].id);
    EXPECT_EQ(around["entries"][2]["rank"], 5);
    // A player without an accepted round is no error: the answer has rank 0 and no entries.
    Account none = registerPlayer(port(), "nobody");
    json absent = request(port(), "GET", "/api/board/around?player=" + std::to_string(none.id)).json();
    EXPECT_EQ(absent["rank"], 0);
    EXPECT_TRUE(absent["entries"].empty());
}

TEST_F(ServerApi, DailyRoundSharesOneSeedAndHasItsOwnBoard) {
    Account a = registerPlayer(port(), "Daily One"), b = registerPlayer(port(), "Daily Two");
    // The third argument asks for a daily round; the seeds of two such rounds can only be compared
    // because both are drawn for the same day.
    auto [roundA, seedA] = newRound(port(), a.token, true);
    auto [roundB, seedB] = newRound(port(), b.token, true);
    auto [normal, normalSeed] = newRound(port(), b.token, false);
    EXPECT_EQ(seedA, seedB) << "everybody plays the same daily seed";
    EXPECT_NE(roundA, roundB) << "but each has a round of their own";
    // roundB is never submitted, so of the two daily rounds only this one can reach the daily
    // board.
    ASSERT_EQ(verdict(a, submit(a, roundA, 300, testReplay(seedA, 300, {}, roundA)))["status"], "accepted");
    ASSERT_EQ(verdict(b, submit(b, normal, 900, testReplay(normalSeed, 900, {}, normal)))["status"], "accepted");
    // The date is taken from the server, so the test does not rely on its own clock or time zone.
    std::string today = request(port(), "GET", "/api/daily").json()["date"];
    json daily = request(port(), "GET", "/api/board?board=daily").json();
    ASSERT_EQ(daily["entries"].size(), 1u) << "a normal round is not on the daily board";
    EXPECT_EQ(daily["date"], today);
    EXPECT_EQ(daily["entries"][0]["name"], "Daily One");
    EXPECT_TRUE(request(port(), "GET", "/api/board?board=daily&date=2001-01-01").json()["entries"].empty())
        << "another day's board starts empty";
    // The board asked without a name holds both the daily 300 and the normal 900, so a daily round
    // counts there too.
    EXPECT_EQ(request(port(), "GET", "/api/board").json()["entries"].size(), 2u);
}

TEST_F(ServerApi, CheatedReplaysAreRefusedWithTheirReason) {
    Account cheat = registerPlayer(port(), "Cheater"), victim = registerPlayer(port(), "Victim");
    // Replaces the first occurrence of `from`. The text must be in the replay: find would
    // otherwise return npos, and replace throws on that.
    auto edit = [](std::string replay, const std::string& from, const std::string& to) {
        return replay.replace(replay.find(from), from.size(), to);
    };
    struct Case {
        const char* what;
        // Gives the sender back along with the answer, since the verdict has to be asked for with
        // the token that submitted. The call is made only when the loop reaches the case, so
        // rounds are not drawn ahead.
        std::function<std::pair<Reply, Account>()> send;
        const char* reason;
    };
    auto fresh = [&](const Account& who) { return newRound(port(), who.token); };
    const Case cases[] = {
        {"edited score",
         [&] {
             // The record itself is valid and holds 500; only the claim in the query is raised, to
             // 99999.
             auto [r, s] = fresh(cheat);
             return std::pair{submit(cheat, r, 99999, testReplay(s, 500, {}, r)), cheat};
         },
         "not the claimed 99999"},
        {"edited inputs",
         [&] {
             // One digit of the frame count changes after the record was finished, so the checksum
             // in it no longer fits the text.
             auto [r, s] = fresh(cheat);
             return std::pair{submit(cheat, r, 500, edit(testReplay(s, 500, {}, r), "frames 3600", "frames 3601")),
                              cheat};
         },
         "invalid: checksum mismatch"},
        {"foreign seed",
         [&] {
             // The record is whole and names the right round, but was built on a seed one higher
             // than the one issued.
             auto [r, s] = fresh(cheat);
             return std::pair{submit(cheat, r, 5, testReplay(s + 1, 5, {}, r)), cheat};
         },
         "not the round's seed"},
        {"reused seed",
         [&] {
             // Both rounds belong to the same player. The record names r2 but was played on the
             // seed of r1, as if a known seed were kept for later rounds.
             auto [r1, s1] = fresh(cheat);
             auto [r2, s2] = fresh(cheat);
             return std::pair{submit(cheat, r2, 5, testReplay(s1, 5, {}, r2)), cheat};
         },
         "not the round's seed"},
        {"another player's round",
         [&] {
             // The round is real and its seed is right; only the token belongs to someone else.
             auto [r, s] = fresh(victim);
             return std::pair{submit(cheat, r, 5, testReplay(s, 5, {}, r)), cheat};
         },
         "issued to another player"},
        {"made-up round",
         [&] {
             // The id has the 32 characters of a real one, so it is refused for not being issued
             // and not for its length.
             return std::pair{submit(cheat, std::string(32, 'a'), 5, testReplay(1, 5)), cheat};
         },
         "no such round"},
        {"not a replay",
         [&] {
             // The escape \x02 ends at the "g" because that is no hex digit. Text starting with a
             // to f would be swallowed into the escape.
             auto [r, s] = fresh(cheat);
             return std::pair{submit(cheat, r, 5, "\x01\x02garbage"), cheat};
         },
         "unreadable"},
        {"replay that crashes the verifier",
         [&] {
             // The extra key is an instruction to the test verifier, which goes down while playing
             // a record that is otherwise in order.
             auto [r, s] = fresh(cheat);
             return std::pair{submit(cheat, r, 5, testReplay(s, 5, {{"crash", 1}}, r)), cheat};
         },
         "could not be played"},
        {"replay that never ends",
         [&] {
             // Here the extra key keeps the verifier busy until the CPU limit of 1 from
             // startServer ends it.
             auto [r, s] = fresh(cheat);
             return std::pair{submit(cheat, r, 5, testReplay(s, 5, {{"spin", 1}}, r)), cheat};
         },
         "of CPU"},
    };
    // The cases run one after another on one server, so each also shows that the one before left
    // it working.
    for (const auto& c : cases) {
        auto [reply, who] = c.send();
        json v = verdict(who, reply);
        // A refusal at the door has no "status", so value() supplies an empty string where
        // indexing would not find a string.
        EXPECT_NE(v.value("status", ""), "accepted") << c.what;
        // The text sits under "reason" in a verdict and under "error" in a refusal at the door.
        // Either place will do, as the test cares for the reason and not for the stage that found
        // it.
        std::string why = v.contains("reason") ? v["reason"].get<std::string>() : v.value("error", "");
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << v.dump();
        expectServing();
    }
    EXPECT_TRUE(request(port(), "GET", "/api/board").json()["entries"].empty()) << "no cheat reached the board";
}

TEST_F(ServerApi, MalformedRequestsAreRefusedPlainly) {
    Account a = registerPlayer(port(), "Plain");
    auto [round, seed] = newRound(port(), a.token);
    struct Case {
        std::string method, target, body, token;
        int status;
    };
    // The pattern of the codes: 400 for a body or parameter that does not parse or is out of
    // range, 401 for a missing or unknown token, 404 for a path, round or submission that does not
    // exist. The round in these targets is real, so the 400s on it come from the score or the
    // empty body.
    const Case cases[] = {
        {"POST", "/api/players", "{not json", "", 400},
        {"POST", "/api/players", "[\"Alice\"]", "", 400},
        {"POST", "/api/players", "{\"name\": 42}", "", 400},
        {"POST", "/api/rounds", "", "", 401},
        {"POST", "/api/rounds", "", std::string(64, 'f'), 401},
        {"POST", "/api/rounds", "", "' OR 1=1 --", 401},
        {"POST", "/api/rounds", "{\"daily\": \"yes\"}", a.token, 400},
        {"POST", "/api/rounds/" + round + "/replay", "x", a.token, 400},
        {"POST", "/api/rounds/" + round + "/replay?score=-5", "x", a.token, 400},
        {"POST", "/api/rounds/" + round + "/replay?score=99999999999999", "x", a.token, 400},
        {"POST", "/api/rounds/" + round + "/replay?score=5", "", a.token, 400},
        {"POST", "/api/rounds/%27%20OR%20%271%27=%271/replay?score=5", "x", a.token, 404},
        {"GET", "/api/board?limit=0", "", "", 400},
        {"GET", "/api/board?limit=1000000", "", "", 400},
        {"GET", "/api/board?board=weekly", "", "", 400},
        {"GET", "/api/board?board=daily&date=2020-01-01'--", "", "", 400},
        {"GET", "/api/board/around?player=1%20OR%201=1", "", "", 400},
        {"GET", "/api/board?limit=%zz", "", "", 400},
        {"GET", "/api/entries/1;DROP/replay", "", "", 404},
        {"GET", "/api/submissions/1", "", a.token, 404},
        {"GET", "/api/nothing", "", "", 404},
        {"DELETE", "/api/players", "", "", 404},
    };
    for (const auto& c : cases) {
        auto r = request(port(), c.method, c.target, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " -> " << r.body;
        // Every refusal must be JSON with an "error" member, including those for unknown paths and
        // methods.
        EXPECT_TRUE(r.json().contains("error")) << c.target;
    }
    // Sent raw, because request() builds a proper request line and could not produce this.
    auto garbage = sendRaw(port(), "NONSENSE\r\n\r\n");
    EXPECT_EQ(garbage.status, 400) << "a line that is not HTTP is answered, briefly";
    EXPECT_TRUE(garbage.json().contains("error"));
    // One header name of 20000 characters goes past the header limit. The answer must stay under
    // 200 bytes, which it could not if it echoed the header.
    auto huge = sendRaw(port(), "GET / HTTP/1.1\r\nHost: x\r\n" + std::string(20000, 'X') + ": y\r\n\r\n");
    EXPECT_EQ(huge.status, 431);
    EXPECT_LT(huge.body.size(), 200u);
    expectServing();
}

TEST_F(ServerApi, NamesAreCheckedAndStoredVerbatim) {
    struct Case {
        std::string name;
        int status;
    };
    // The order matters: "Original" has to be registered before its two look-alikes, which get 409
    // only because the name is taken by then. The 422s are refused for what the name itself
    // contains or for its length.
    const Case cases[] = {
        {"Robert'); --", 201},  // SQL metacharacters are stored as text, nothing more
        {"robert\"); --", 422},
        {"evil\x1b[31m", 422},
        {"nul\x01", 422},
        {"<b>bold</b>", 422},
        {std::string(10000, 'n'), 422},
        {"Original", 201},
        {"0riginal", 409},  // impersonation by look-alike
        {"ORIGINAL", 409},
        {"admin", 422},
    };
    for (const auto& c : cases) {
        // The replace handler makes dump() put a substitute character for invalid UTF-8, where the
        // default would throw and end the test before anything was sent.
        auto r = request(port(), "POST", "/api/players",
                         json{{"name", c.name}}.dump(-1, ' ', false, json::error_handler_t::replace));
        // Only the first 30 characters are printed, or the name of 10000 would fill the log.
        EXPECT_EQ(r.status, c.status) << c.name.substr(0, 30) << " -> " << r.body;
    }
    // This name holds a quote and a semicolon and is allowed, so it goes through registration, a
    // new round, a submission and the board, and must come out unchanged.
    Account bobby = registerPlayer(port(), "x'; DELETE FROM p;");
    auto [round, seed] = newRound(port(), bobby.token);
    ASSERT_EQ(verdict(bobby, submit(bobby, round, 1, testReplay(seed, 1, {}, round)))["status"], "accepted");
    json board = request(port(), "GET", "/api/board").json();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["name"], "x'; DELETE FROM p;");
    EXPECT_EQ(registerPlayer(port(), "Still Here").token.size(), 64u) << "the players table is intact";
}

TEST_F(ServerApi, OversizedBodiesAreRefusedBeforeTheyAreRead) {
    Account a = registerPlayer(port(), "Big Sender");
    auto [round, seed] = newRound(port(), a.token);
    // Headers that announce 2 GB; the answer comes without a byte of the body sent.
    auto head = "POST /api/rounds/" + round + "/replay?score=1 HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                a.token + "\r\nContent-Length: 2000000000\r\n\r\n";
    // The bound of 1500 ms below is shorter than the body deadline of 2 s. An answer within it was
    // given on the announced length and not because waiting for the body ran out.
    auto start = std::chrono::steady_clock::now();
    auto r = sendRaw(port(), head, 3000);
    EXPECT_EQ(r.status, 413);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // Chunked, so no length to check up front: cut off once past the cap.
    std::string chunked = "POST /api/players HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 400 is hex for 1024, so twenty chunks make 20480 bytes of body.
    for (int i = 0; i < 20; ++i) chunked += "400\r\n" + std::string(1024, 'a') + "\r\n";
    EXPECT_EQ(sendRaw(port(), chunked + "0\r\n\r\n").status, 413);
    // The same route with a plain length: 20000 spaces are refused for size before their content
    // could matter.
    EXPECT_EQ(request(port(), "POST", "/api/players", std::string(20000, ' ')).status, 413);
    // A replay has a cap as well; 300 * 1024 is 307200 bytes, sent with a valid token and round so
    // that only the size can be at fault.
    EXPECT_EQ(request(port(), "POST", "/api/rounds/" + round + "/replay?score=1", std::string(300 * 1024, 'r'), a.token)
                  .status,
              413);
    expectServing();
}

TEST_F(ServerApi, SlowSenderIsCutOffWhileOthersAreServed) {
    int slow = connectTo(port());
    ASSERT_GE(slow, 0);
    // Announces 100 bytes of body and sends none yet, so the server has a complete header and
    // waits for the rest.
    std::string head = "POST /api/players HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program.
    ASSERT_EQ(send(slow, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    bool closed = false;
    auto start = std::chrono::steady_clock::now();
    // Sixty turns take at least 6 s, longer than the 4 s allowed below, so a server that never
    // cuts off fails the test and does not hang it.
    for (int i = 0; i < 60 && !closed; ++i) {  // one byte every 100 ms: 100 bytes would take 10 s
        expectServing();
        closed = send(slow, "{", 1, MSG_NOSIGNAL) < 0;
        if (!closed) {
            char buffer[512];
            // With MSG_DONTWAIT the call returns -1 while there is nothing to read, 0 once the
            // server has closed, and more when an answer has come. A reset gives -1 too and is
            // caught by the next send.
            closed = recv(slow, buffer, sizeof buffer, MSG_DONTWAIT) >= 0;  // an answer (408) or the close
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    close(slow);
    EXPECT_TRUE(closed);
    // Bytes keep coming every 100 ms, so a deadline that started anew with each byte would never
    // pass. The limit has to cover the whole body.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the body deadline is 2 s";
}

TEST_F(ServerApi, FloodFromOneTokenIsLimitedWithoutHurtingOthers) {
    // Both flags override the zeros of startServer. The address rate stays off, so the refusals
    // below come from the token and registration limits.
    ASSERT_TRUE(startServer({"--rate-token", "2", "--rate-register", "1"}));
    Account flood = registerPlayer(port(), "Flooder"), calm = registerPlayer(port(), "Calm");
    int limited = 0;
    for (int i = 0; i < 30; ++i) {
        auto r = request(port(), "POST", "/api/rounds", "", flood.token);
        if (r.status == 429) {
            ++limited;
            EXPECT_TRUE(r.headers.count("retry-after"));
        }
    }
    // At most 10 of the 30 may get through. It is a lower bound because how many pass a rate
    // depends on how long the loop takes.
    EXPECT_GE(limited, 20);
    // Comes from the same address right after the flood, so the limit must be counted by token.
    EXPECT_EQ(request(port(), "POST", "/api/rounds", "", calm.token).status, 201);
    int refused = 0;
    // The names differ, so a refusal cannot be the 409 for a name already taken.
    for (int i = 0; i < 10; ++i)
        refused +=
            request(port(), "POST", "/api/players", json{{"name", "bot" + std::to_string(i)}}.dump()).status == 429;
    EXPECT_GE(refused, 5) << "registrations from one address are limited too";
    expectServing();
}

TEST_F(ServerApi, FullQueueAnswers503) {
    // Room for one job and one worker, so a single slow verification is enough to fill the server.
    ASSERT_TRUE(startServer({"--queue", "1", "--workers", "1"}));
    Account a = registerPlayer(port(), "Queuer");
    // All three rounds are drawn before the queue fills, so nothing but the submissions meets the
    // full queue.
    auto [r1, s1] = newRound(port(), a.token);
    auto [r2, s2] = newRound(port(), a.token);
    auto [r3, s3] = newRound(port(), a.token);
    // The one job stays in the queue while its verification lasts, taken by the worker or not.
    ASSERT_EQ(submit(a, r1, 1, testReplay(s1, 1, {{"sleep-ms", 8000}}, r1)).status, 202);
    // The first job sleeps 8 s, well under the wall limit of 30, which leaves ample time for this
    // and the next submission to find it still there.
    ASSERT_EQ(submit(a, r2, 1, testReplay(s2, 1, {}, r2)).status, 503);
    auto busy = submit(a, r3, 1, testReplay(s3, 1, {}, r3));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.headers["retry-after"], "5");
}

TEST_F(ServerApi, ServesTheWebGameWithTypesCachingAndCompressedCopies) {
    std::string site = dir.path() + "/site";
    std::filesystem::create_directories(site + "/sub");
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // before the next step.
    auto put = [&](const std::string& name, const std::string& text) { std::ofstream(site + "/" + name) << text; };
    put("index.html", "<p>page</p>");
    put("sw.js", "self;");
    // The plain file and its two compressed copies hold different text, so the body alone tells
    // which one was served. They are not real compressed data.
    put("tierup.0123456789ab.wasm", "wasm-bytes");
    put("tierup.0123456789ab.wasm.br", "br-bytes");
    put("tierup.0123456789ab.wasm.gz", "gz-bytes");
    // Names the file that may be cached for good; page and sw.js are not in it and must answer
    // "no-cache".
    put("cache.json", R"({"immutable": ["tierup.0123456789ab.wasm"]})");
    put(".secret", "no");
    std::ofstream(dir.path() + "/outside.txt") << "outside";
    // The link lies inside the site but its target does not, so checking the path text alone would
    // let it through.
    std::filesystem::create_symlink(dir.path() + "/outside.txt", site + "/link.txt");
    // Started only now, with all files in place, so the test does not depend on when the server
    // reads them.
    ASSERT_TRUE(startServer({"--site", site}));

    auto page = request(port(), "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, "<p>page</p>");
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(page.headers["cache-control"], "no-cache");
    EXPECT_EQ(request(port(), "GET", "/sw.js").headers["cache-control"], "no-cache");
    EXPECT_EQ(request(port(), "GET", "/sw.js").headers["content-type"], "text/javascript; charset=utf-8");

    // No Accept-Encoding is sent, so the plain file comes back. Vary must be there all the same,
    // or a shared cache could hand this copy to clients with other encodings, or theirs to this
    // one.
    auto plain = request(port(), "GET", "/tierup.0123456789ab.wasm");
    EXPECT_EQ(plain.body, "wasm-bytes");
    EXPECT_EQ(plain.headers["content-type"], "application/wasm");
    EXPECT_EQ(plain.headers["cache-control"], "public, max-age=31536000, immutable");
    EXPECT_EQ(plain.headers["vary"], "Accept-Encoding");
    EXPECT_FALSE(plain.headers.count("content-encoding"));
    // Brotli wins over gzip although gzip is named first.
    auto br = request(port(), "GET", "/tierup.0123456789ab.wasm", "", "", {"Accept-Encoding: gzip, deflate, br"});
    EXPECT_EQ(br.body, "br-bytes");
    EXPECT_EQ(br.headers["content-encoding"], "br");
    // In HTTP a quality of 0 means "not acceptable", so a search for "br" in the header would pick
    // the wrong copy here.
    auto gz = request(port(), "GET", "/tierup.0123456789ab.wasm", "", "", {"Accept-Encoding: gzip, br;q=0"});
    EXPECT_EQ(gz.body, "gz-bytes");
    EXPECT_EQ(gz.headers["content-encoding"], "gzip");
    // Sends back the tag from the first answer; the page has not changed, so only the status and
    // no body may come.
    auto again = request(port(), "GET", "/", "", "", {"If-None-Match: " + page.headers["etag"]});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());

    // Covers plain and percent-encoded dots, encoded slashes, a dot file, the link and an encoded
    // NUL. All get the same 404 as the last one, which simply does not exist, so the answer does
    // not tell what is there.
    for (const char* hostile : {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/..%2f..%2foutside.txt", "/.secret",
                                "/link.txt", "/index.html%00.png", "/nothing.js"}) {
        EXPECT_EQ(request(port(), "GET", hostile).status, 404) << hostile;
    }
}

}  // namespace
