// What a round counts for when the server vouches for its start (on SQLite, with the tests' own verifier, whose
// records say where their round started and ended): a player's rounds are held in order against the progress the
// server keeps, a daily round is the same round for everyone and ranked once per player and day, a player holds
// few rounds at once, and a daily round's replays wait until nobody can still submit one for that day.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

using Fields = std::map<std::string, long long>;

// Runs a real server on a database in a scratch folder and plays rounds against it over HTTP. A
// test registers a player, has a round issued, submits a record that names the round and states
// its start and end fields, and waits for the verdict. An accepted normal round moves the player's
// kept progress, and the next record must start from there, so the order of plays within a test
// matters. Restarting the server keeps the folder, and with it the accounts and entries.
class VouchedProgress : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(start({})); }
    // Also serves as a restart: the running server is stopped first, and the new one opens the
    // same database file. `extra` goes after the common arguments. The port is read afresh through
    // `port()` for each request, since a restart may change it.
    bool start(const std::vector<std::string>& extra) {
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
                                         "--temp",
                                         dir.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        server.stop();
        return server.start(args);
    }
    int port() const { return server.port(); }
    // The round's answer: id, seed, whether it is ranked and the start it carries.
    json issue(const Account& who, bool daily = false) {
        // The body always states `daily`, so one helper asks for both kinds of round.
        return request(port(), "POST", "/api/rounds", json{{"daily", daily}}.dump(), who.token).json();
    }
    // Submits a record without waiting for its verdict. The same score goes into the claim and the
    // record, and the seed and id come from the issued round, so only `fields` can make the record
    // disagree with the server. Returns the submission's id, or 0 if the answer has none.
    long long send(const Account& who, const json& round, const Fields& fields, long long score = 100) {
        std::string id = round["round"];
        auto r = request(port(), "POST", "/api/rounds/" + id + "/replay?score=" + std::to_string(score),
                         testReplay(round["seed"].get<std::uint32_t>(), score, fields, id), who.token);
        EXPECT_EQ(r.status, 202) << r.body;
        return r.json().value("submission", 0LL);
    }
    // Submits and waits for the verdict, so the progress has settled before the next step of a
    // test.
    json play(const Account& who, const json& round, const Fields& fields, long long score = 100) {
        return waitVerdict(port(), who.token, send(who, round, fields, score));
    }

    // Declared before `server` and so destroyed after it: the folder with the database outlives
    // the process object.
    TempDir dir;
    ServerProcess server;
};

TEST_F(VouchedProgress, ARoundCountsOnlyFromTheStartTheServerVouchesFor) {
    Account p = registerPlayer(port(), "Chain Player");
    json first = issue(p);
    EXPECT_EQ(first["start"]["bombCount"], 2) << "a new player starts from the new-player record";
    EXPECT_EQ(first["start"]["totalCoins"], 0);
    // The record leaves out its start fields, which the test verifier then fills from the
    // new-player record, just what this first round was issued with.
    json v = play(p, first, {{"end.totalCoins", 50}, {"end.bombCount", 1}, {"end.levelMax", 6}});
    ASSERT_EQ(v["status"], "accepted") << v.dump();
    EXPECT_EQ(v["progress"]["totalCoins"], 50) << "the round's verified end is the player's progress now";
    EXPECT_EQ(issue(p)["start"]["totalCoins"], 50) << "a round issued now carries it";
    EXPECT_EQ(request(port(), "GET", "/api/players/me", "", p.token).json()["progress"]["levelMax"], 6);

    // The end of the first round restated as a start; fields not named keep their new-player
    // values on both sides.
    const Fields vouched = {{"start.totalCoins", 50}, {"start.bombCount", 1}, {"start.levelMax", 6}};
    // Overlays changes on the vouched start: a key already there is replaced, a new one is added.
    auto from = [&](Fields change) {
        Fields f = vouched;
        for (const auto& [k, value] : change) f[k] = value;
        return f;
    };
    struct Case {
        const char* what;
        Fields record;
        const char* status;
        const char* reason;  // empty: ranked
    };
    // The rows depend on their order. A wrong start is named by its field when it follows an
    // accepted round, but right after a refused one the reason is the refusal itself. The third
    // row is accepted and ends with ScessorsCount 0, so the later rows that mean to start
    // correctly must carry that 0. The sixth row has the right start and fails on its level alone:
    // 9 against a levelMax of 6.
    const Case cases[] = {
        {"a start the server moved on from", {}, "rejected", "the round's start differs from the server's: totalCoins"},
        {"the end of the refused round", from({{"start.totalCoins", 7}}), "rejected",
         "starts from a round that was refused"},
        {"the vouched progress again", from({{"end.ScessorsCount", 0}}), "accepted", ""},
        {"edited stocks", from({{"start.ScessorsCount", 1000}}), "rejected",
         "the round's start differs from the server's: ScessorsCount"},
        {"ads switched off by hand", from({{"start.ScessorsCount", 0}, {"start.noAds", 1}}), "rejected",
         "starts from a round that was refused"},
        {"a start level its record does not allow", from({{"start.ScessorsCount", 0}, {"startLevel", 9}}), "rejected",
         "the round's start level 9 is above the saved record's levelMax 6"},
        {"an allowed start level", from({{"start.ScessorsCount", 0}, {"startLevel", 6}}), "accepted", ""},
    };
    for (const auto& c : cases) {
        // Each row gets a round of its own and is judged before the next is issued.
        json r = play(p, issue(p), c.record);
        EXPECT_EQ(r.value("status", ""), c.status) << c.what << ": " << r.dump();
        EXPECT_EQ(r.value("reason", ""), c.reason) << c.what;
    }
    json board = request(port(), "GET", "/api/board?limit=100").json();
    EXPECT_EQ(board["entries"].size(), 1u) << "one player, one line";
    // The three are the opening round and the two accepted rows of the table; the five refusals
    // leave the count alone.
    EXPECT_EQ(request(port(), "GET", "/api/players/me", "", p.token).json()["moves"], 3)
        << "only the three accepted rounds moved the progress";
}

TEST_F(VouchedProgress, APlayersRoundsAreHeldInTheOrderTheyCame) {
    // The game starts its next round before the last one's verdict: the second record starts where the first ends,
    // and is checked only once the first has moved the progress there, however many workers are free.
    Account p = registerPlayer(port(), "Quick Player");
    // Both rounds are issued before either is submitted, so the second is issued while the kept
    // progress still has 0 coins.
    json a = issue(p), b = issue(p);
    // The sleep keeps the first record in verification while the second arrives, and a second
    // worker is free to take it. Judged too early, the second's start of 30 coins would be held
    // against 0 and refused.
    long long first = send(p, a, {{"sleep-ms", 400}, {"end.totalCoins", 30}});
    long long second = send(p, b, {{"start.totalCoins", 30}, {"end.totalCoins", 40}});
    EXPECT_EQ(waitVerdict(port(), p.token, first)["status"], "accepted");
    json v = waitVerdict(port(), p.token, second);
    EXPECT_EQ(v["status"], "accepted") << v.dump();
    EXPECT_EQ(v["progress"]["totalCoins"], 40);
}

TEST_F(VouchedProgress, TheDailyRoundIsOneRoundForEveryoneAndRankedOncePerPlayer) {
    Account a = registerPlayer(port(), "Daily Ann"), b = registerPlayer(port(), "Daily Ben");
    // Ann has progress of her own; the day's round still starts from the new-player record for her.
    ASSERT_EQ(play(a, issue(a), {{"end.totalCoins", 500}, {"end.bombCount", 9}})["status"], "accepted");
    // Ann's first daily round of the day is issued here, which makes it her ranked one; the later
    // call can only give practice.
    json annDaily = issue(a, true), benDaily = issue(b, true);
    EXPECT_EQ(annDaily["seed"], benDaily["seed"]);
    EXPECT_EQ(annDaily["start"], benDaily["start"]) << "the same start for everyone";
    EXPECT_EQ(annDaily["start"]["bombCount"], 2);
    EXPECT_EQ(annDaily["start"]["startLevel"], 0);
    EXPECT_TRUE(annDaily["ranked"].get<bool>());
    json again = issue(a, true);
    EXPECT_FALSE(again["ranked"].get<bool>()) << "the first daily round issued is the day's ranked one";

    struct Case {
        const char* what;
        Account who;
        json round;
        Fields record;
        const char* status;
        const char* reason;
    };
    // Ann's first row starts from 0 coins although her own progress has 500. Ben's first daily
    // round loses its rank through its start, not its order. His second is practice as well, yet
    // the reason given is the start level. Its levelMax of 9 keeps level 3 within what the record
    // allows, so the daily rule is what refuses it a rank.
    const Case cases[] = {
        {"the day's round from the fixed start", a, annDaily, {{"start.totalCoins", 0}}, "accepted", ""},
        {"practice after it",
         a,
         again,
         {},
         "unranked",
         "practice: the day's ranked round is the first daily round issued to the player"},
        {"the player's own stocks",
         b,
         benDaily,
         {{"start.bombCount", 9}},
         "unranked",
         "a daily round starts from the new-player record at level 0; this one's bombCount differs"},
        {"a start level",
         b,
         issue(b, true),
         {{"startLevel", 3}, {"start.levelMax", 9}},
         "unranked",
         "a daily round starts from the new-player record at level 0; this one's start level differs"},
    };
    for (const auto& c : cases) {
        // The rows share one score of 300, so the score cannot decide which of them reaches the
        // daily board.
        json r = play(c.who, c.round, c.record, 300);
        EXPECT_EQ(r.value("status", ""), c.status) << c.what << ": " << r.dump();
        EXPECT_EQ(r.value("reason", ""), c.reason) << c.what;
        if (std::string(c.status) == "unranked") {
            EXPECT_EQ(r["score"], 300) << "kept and shown with its score";
        }
    }
    json daily = request(port(), "GET", "/api/board?board=daily").json();
    // Of four daily records only Ann's ranked one is listed; the unranked three are kept but stay
    // off the board.
    ASSERT_EQ(daily["entries"].size(), 1u) << daily.dump();
    EXPECT_EQ(daily["entries"][0]["player"], a.id);
}

TEST_F(VouchedProgress, ADailyReplayIsPublishedOnlyWhenNoRoundOfItsDayCanStillBeSubmitted) {
    Account a = registerPlayer(port(), "Early Bird");
    // A normal round's replay serves as the contrast: it can be fetched at once, while the daily
    // one has to wait.
    json normal = play(a, issue(a), {{"end.totalCoins", 5}});
    json daily = play(a, issue(a, true), {{"start.totalCoins", 0}});
    ASSERT_EQ(daily["status"], "accepted") << daily.dump();
    // Looks the replay up by the verdict's entry id and sends no token, as any visitor could.
    auto replayOf = [&](const json& v) {
        return request(port(), "GET", "/api/entries/" + std::to_string(v["entry"].get<long long>()) + "/replay");
    };
    EXPECT_EQ(replayOf(normal).status, 200);
    Reply today = replayOf(daily);
    EXPECT_EQ(today.status, 403) << "a second player could submit it for his own daily round";
    // The same entry once its day lies in the past.
    server.stop();
    // The day is moved into the past by editing the database directly, with the server stopped so
    // that it does not hold the file meanwhile. The condition leaves entries of normal rounds
    // untouched.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/board.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE entries SET daily_date = '2001-01-01' WHERE daily_date IS NOT NULL", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The restart opens the edited database, where the entry still has the id held in `daily`.
    ASSERT_TRUE(start({}));
    EXPECT_EQ(replayOf(daily).status, 200);
}

TEST_F(VouchedProgress, APlayerHoldsFewRoundsAndAnAddressRegistersFewPlayersAnHour) {
    // Replaces the server from the fixture's setup with one that has limits small enough to reach
    // in a few requests.
    ASSERT_TRUE(start({"--rounds-open", "3", "--register-per-hour", "2"}));
    Account a = registerPlayer(port(), "Hoarder");
    ASSERT_FALSE(a.token.empty());
    std::vector<json> held;
    // Fills the limit of three exactly, so the next request is the first one over it.
    for (int i = 0; i < 3; ++i) held.push_back(issue(a));
    auto over = request(port(), "POST", "/api/rounds", "", a.token);
    EXPECT_EQ(over.status, 429) << over.body;
    EXPECT_TRUE(over.headers.count("retry-after"));
    EXPECT_EQ(over.json()["error"], "too many rounds open; submit one or let one expire");
    EXPECT_EQ(request(port(), "POST", "/api/rounds", json{{"daily", true}}.dump(), a.token).status, 429)
        << "daily rounds count too";
    // The wait for the verdict means the round is surely submitted before the next one is asked
    // for.
    play(a, held[0], {});
    EXPECT_EQ(request(port(), "POST", "/api/rounds", "", a.token).status, 201) << "a submitted round frees its place";

    // The second registration within the hour still fits the limit of two; the one after it does
    // not.
    EXPECT_FALSE(registerPlayer(port(), "Second Account").token.empty());
    // Sent as a plain request because `registerPlayer` returns only an account, not the status
    // checked here.
    EXPECT_EQ(request(port(), "POST", "/api/players", json{{"name", "Third Account"}}.dump()).status, 429);
}

}  // namespace
