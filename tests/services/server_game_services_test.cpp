// The shared board's outbox against a server's answers: a submission the server can never take leaves with a reason
// the player can read, one the server keeps failing on gives way to the others and leaves in the end, and one that
// got no answer is kept until the server answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/pref_store.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "services/server_game_services.h"

namespace tu {
namespace {

using nlohmann::json;

// A server that answers by the request's line ("POST /api/rounds/a/replay?score=5"), later, as a client must.
class FakeServer final : public HttpClient {
public:
    std::function<HttpReply(const std::string& line)> answer;
    std::map<std::string, int> asked;
    // The answer is worked out and counted when the request is sent, but done waits in the
    // main-thread queue, so it never runs inside send(). Changing the server afterwards doesn't
    // change answers already queued.
    void send(const HttpRequest& req, Done done) override {
        std::string line = req.method + " " + req.target;
        ++asked[line];
        postToMainThread([r = answer(line), done = std::move(done)] { done(r); });
    }
};

HttpReply reply(int status, json body = json::object()) { return {status, body.dump(), 0}; }

class ServerOutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        rt().reset();
        clearMainThreadQueue();
        // The members are built before SetUp runs, so games_ has to read the token and the outbox
        // after its constructor for these tests to work.
        store_.setString(ServerGameServices::kTokenKey, std::string(64, 'a'));
        json outbox = json::array();
        for (const char* round : {"a", "b"})
            outbox.push_back({{"round", round}, {"claimed", 5}, {"replay", "0102"}, {"submission", 0}});
        store_.setString(ServerGameServices::kOutboxKey, outbox.dump());
    }
    void TearDown() override {
        // Answers still queued can call back into games_, which is destroyed after this.
        clearMainThreadQueue();
        rt().reset();
    }

    // The server's answers to everything but the two rounds' submissions, which `submit` answers.
    void serve(std::function<HttpReply(const std::string& round)> submit) {
        server_.answer = [submit](const std::string& line) {
            if (line == "GET /api/players/me") return reply(200, {{"player", 1}, {"name", "Pat"}});
            if (line == "POST /api/rounds") return reply(201, {{"round", "next"}, {"seed", 9}});
            // The score in the line has to be the 5 each stored round claims; a submission with
            // another score would fall through to the 404.
            for (const char* round : {"a", "b"})
                if (line == std::string("POST /api/rounds/") + round + "/replay?score=5") return submit(round);
            // 7 is the submission number the tests' 202 replies hand out, so a round the server
            // took is settled as accepted once it is asked about.
            if (line == "GET /api/submissions/7")
                return reply(200, {{"status", "accepted"}, {"score", 5}, {"entry", 3}});
            return reply(404, {{"error", "no such call"}});
        };
    }
    // Game time passing in frames of 0.25 s, the answers delivered at each.
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 0.25) {
            rt().frame(0.25);
            tickServices();
            games_.tick();
        }
    }
    // Null means the round is not settled yet. The pointer leads into games_'s own list, so look
    // it up again after each run() and don't keep it.
    const ServerGameServices::Result* result(const std::string& round) const {
        for (const auto& r : games_.results())
            if (r.round == round) return &r;
        return nullptr;
    }

    MemoryPrefStore store_;
    FakeServer server_;
    // Declared last because it is built from the other two and must be destroyed before them.
    ServerGameServices games_{server_, "Pat", &store_};
};

// A 413 is final, as the same body would be too large the next time as well. Round b still takes
// both steps of a good round: a 202 with number 7, then the question about submission 7.
TEST_F(ServerOutboxTest, ARecordOverTheServersCapLeavesAtOnceWithAReasonAndTheNextGoesThrough) {
    serve([](const std::string& round) {
        return round == "a" ? reply(413, {{"error", "the body is larger than the limit"}})
                            : reply(202, {{"submission", 7}, {"status", "queued"}});
    });
    games_.initialise(true, true, true);
    run(3);
    EXPECT_EQ(games_.outboxSize(), 0u);
    ASSERT_TRUE(result("a"));
    EXPECT_EQ(result("a")->status, "rejected");
    EXPECT_NE(result("a")->reason.find("larger than the server takes"), std::string::npos) << result("a")->reason;
    EXPECT_EQ(server_.asked["POST /api/rounds/a/replay?score=5"], 1) << "sent once, never again";
    ASSERT_TRUE(result("b"));
    EXPECT_EQ(result("b")->status, "accepted");
    EXPECT_EQ(store_.getString(ServerGameServices::kOutboxKey), "[]") << "and the stored outbox says so";
}

TEST_F(ServerOutboxTest, ASubmissionTheServerKeepsFailingOnGivesWayToTheOthersThenLeaves) {
    serve([](const std::string& round) {
        return round == "a" ? reply(500, {{"error", "internal error"}}) : reply(202, {{"submission", 7}});
    });
    games_.initialise(true, true, true);
    // One retry interval and 2 seconds: enough for b to be sent and settled, too short for a to
    // use up its tries.
    run(ServerGameServices::kRetrySeconds + 2);
    ASSERT_TRUE(result("b")) << "the round behind the failing one was sent";
    EXPECT_EQ(result("b")->status, "accepted");
    EXPECT_EQ(games_.outboxSize(), 1u) << "the failing one is still tried";

    // One interval more than the tries allowed, so there is room for the last of them. The request
    // count at the end covers both runs together, and the "5 times" in the reason ties the limit
    // to 5.
    run(ServerGameServices::kRetrySeconds * (ServerGameServices::kServerErrorsMost + 1));
    EXPECT_EQ(games_.outboxSize(), 0u);
    ASSERT_TRUE(result("a"));
    EXPECT_EQ(result("a")->status, "rejected");
    EXPECT_NE(result("a")->reason.find("failed to take the round 5 times"), std::string::npos) << result("a")->reason;
    EXPECT_EQ(server_.asked["POST /api/rounds/a/replay?score=5"], ServerGameServices::kServerErrorsMost);
}

TEST_F(ServerOutboxTest, SubmissionsWithoutAnAnswerAreKeptUntilTheServerAnswers) {
    bool down = true;
    // The lambda reads the flag at each request, so clearing it below brings the server back. The
    // empty reply stands for a request that got no answer, which must not count as a server error.
    serve([&down](const std::string&) { return down ? HttpReply{} : reply(202, {{"submission", 7}}); });
    games_.initialise(true, true, true);
    run(5);
    ASSERT_TRUE(games_.signedIn());
    // Signed in, and the submissions get no answer: a minute of that refuses nothing.
    run(60);
    EXPECT_EQ(games_.outboxSize(), 2u);
    EXPECT_EQ(result("a"), nullptr);
    down = false;
    run(ServerGameServices::kRetrySeconds * 3);
    EXPECT_EQ(games_.outboxSize(), 0u);
}

// "Later" (503, the server's storage full) any number of times keeps a submission, until it is a week old.
TEST_F(ServerOutboxTest, LaterAnswersKeepASubmissionUpToAWeek) {
    // Ages are set against the machine's real clock, in seconds since 1970: a is a minute past the
    // keeping time, b an hour old.
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    json outbox = json::array();
    outbox.push_back({{"round", "a"},
                      {"claimed", 5},
                      {"replay", "0102"},
                      {"submission", 0},
                      {"at", now - ServerGameServices::kOutboxKeepSeconds - 60}});
    outbox.push_back({{"round", "b"}, {"claimed", 5}, {"replay", "0102"}, {"submission", 0}, {"at", now - 3600}});
    store_.setString(ServerGameServices::kOutboxKey, outbox.dump());
    serve([](const std::string&) {
        HttpReply r = reply(503, {{"error", "the server's storage is full; try again later"}});
        r.retryAfter = 1;
        return r;
    });
    games_.initialise(true, true, true);
    // Four intervals more than the limit for server errors, so b is sent more often than that
    // limit and still stays: a 503 doesn't use up its tries as a 500 does.
    run(ServerGameServices::kRetrySeconds * (ServerGameServices::kServerErrorsMost + 4));
    ASSERT_TRUE(result("a")) << "the week-old round never left";
    EXPECT_EQ(result("a")->status, "rejected");
    EXPECT_NE(result("a")->reason.find("within a week"), std::string::npos) << result("a")->reason;
    EXPECT_GT(server_.asked["POST /api/rounds/b/replay?score=5"], ServerGameServices::kServerErrorsMost)
        << "the fresh round was not sent again and again";
    EXPECT_EQ(games_.outboxSize(), 1u) << "the fresh round is kept";
    EXPECT_EQ(result("b") ? result("b")->status : "", "") << "nothing settled it";
}

}  // namespace
}  // namespace tu
