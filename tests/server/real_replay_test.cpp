// The score server with the game's own verifier (tierup-sim --verify) and records the headless runner made:
// a played round reaches the board with the score the server computed, and edited records are refused; the
// forgeries of a cheater who knows the record's format are refused by a running server on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/replay.h"
#include "support/server_harness.h"

namespace {

using namespace server_test;
using nlohmann::json;

// One round played headless from the menu until the rising lines lose it, recorded; `seedLines` are what the
// script says about seeds before the first load, at the menu and once the round runs. The record's bytes
// (empty when the runner failed).
struct SeedLines {
    std::string atStart, atMenu, inRound;
};
std::string recordRound(const TempDir& dir, const SeedLines& seeds, const std::string& name) {
    std::string folder = dir.path() + "/" + name;
    std::string script = folder + ".sim";
    std::ofstream(script) << seeds.atStart << "pref int Tut 1\nload main\nwait 1\n"
                          << seeds.atMenu << "call PopupMenu.Play\nwait 2\n"
                          << seeds.inRound << "wait 200\n";
    std::string command = std::string("rm -rf ") + folder + " && mkdir -p " + folder + " && " + TIERUP_SIM_EXE +
                          " --record " + folder + " " + script + " >/dev/null 2>" + folder + ".err";
    int status = std::system(command.c_str());
    std::ifstream in(folder + "/round-1.tur", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (status != 0 || bytes.str().empty()) {
        std::ifstream err(folder + ".err");
        std::stringstream why;
        why << err.rdbuf();
        std::fprintf(stderr, "the runner made no record of %s (status %d): %s\n", name.c_str(), status,
                     why.str().substr(why.str().size() > 2000 ? why.str().size() - 2000 : 0).c_str());
        return {};
    }
    return bytes.str();
}
std::string recordRound(const TempDir& dir, std::uint64_t seed, const std::string& name) {
    return recordRound(dir, {"seed " + std::to_string(seed) + "\n", "", ""}, name);
}

// The record decoded, changed by `edit` and written again with a correct checksum.
std::string reencode(const std::string& bytes, const std::function<void(tu::Replay&)>& edit) {
    std::string why;
    auto r = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
    if (!r) return {};
    edit(*r);
    auto out = tu::encodeReplay(*r);
    return std::string(out.begin(), out.end());
}

// The record of an offline round as the game would have made it for an issued round: named for it, its hash
// folded with the name. Bytes that are not a record, or a record that names a round already, stay as they are.
std::string named(const std::string& bytes, const std::string& round) {
    std::string why;
    auto r = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
    if (!r || !r->header.round.empty()) return bytes;
    return reencode(bytes, [&](tu::Replay& r) {
        r.header.round = round;
        r.header.hash = tu::roundHash(r.header.hash, round);
    });
}

class ServerRealReplays : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            server.start({"--db", dir.path() + "/board.db", "--verifier", TIERUP_SIM_EXE, "--workers", "2",
                          "--rate-address", "0", "--rate-register", "0", "--rate-token", "0", "--temp", dir.path()}));
        player = registerPlayer(server.port(), "Real Player");
        ASSERT_FALSE(player.token.empty());
    }
    json submitAndWait(const std::string& round, long long claimed, const std::string& replay) {
        auto r = request(server.port(), "POST", "/api/rounds/" + round + "/replay?score=" + std::to_string(claimed),
                         replay, player.token);
        if (r.status != 202) return r.json();
        return waitVerdict(server.port(), player.token, r.json()["submission"].get<long long>(), 30000);
    }
    std::int64_t recordedScore(const std::string& bytes) {
        std::string why;
        auto r = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
        return r ? r->header.score : -1;
    }

    TempDir dir;
    ServerProcess server;
    Account player;
};

TEST_F(ServerRealReplays, PlayedRoundIsOnTheBoardWithTheServersScore) {
    auto [round, seed] = newRound(server.port(), player.token);
    std::string replay = named(recordRound(dir, seed, "played"), round);
    ASSERT_FALSE(replay.empty()) << "the runner made no record";
    json v = submitAndWait(round, 0, replay);
    ASSERT_EQ(v.value("status", ""), "accepted") << v.dump();
    EXPECT_EQ(v["score"].get<std::int64_t>(), recordedScore(replay));
    json board = request(server.port(), "GET", "/api/board").json();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["score"], v["score"]);

    // A game whose session began with another seed deals the round from the issued one by reseeding at its start;
    // it goes on from the saved record the first round left, which the server now vouches for.
    ASSERT_TRUE(v.contains("progress")) << v.dump();
    auto [second, secondSeed] = newRound(server.port(), player.token);
    std::string from = "pref str Data " + v["progress"].dump() + "\n";
    std::string reseeded =
        named(recordRound(dir, {from, "seed " + std::to_string(secondSeed) + "\n", ""}, "menu-seed"), second);
    json w = submitAndWait(second, 0, reseeded);
    EXPECT_EQ(w.value("status", ""), "accepted") << w.dump();
    EXPECT_EQ(
        request(server.port(), "GET", "/api/entries/" + std::to_string(v["entry"].get<long long>()) + "/replay").body,
        replay);
}

TEST_F(ServerRealReplays, EditedRecordsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        // The record to send, made from an honest record of the round and the round's seed.
        std::function<std::string(const std::string& honest, std::uint64_t seed)> make;
        long long extraClaim;
        const char* reason;
    };
    const Case cases[] = {
        {"claimed more than the round made", [](const std::string& h, std::uint64_t) { return h; }, 1000,
         "not the claimed"},
        {"a byte changed",
         [](std::string h, std::uint64_t) {
             h[h.size() / 2] ^= 0x5a;
             return h;
         },
         0, "unreadable"},
        {"another seed's round", [&](const std::string&, std::uint64_t s) { return recordRound(dir, s + 1, "other"); },
         0, "not the round's seed"},
        {"another seed's round named as this one",
         [&](const std::string&, std::uint64_t s) {
             return reencode(recordRound(dir, s + 1, "renamed"), [s](tu::Replay& r) { r.header.seed = s; });
         },
         0, "board generator does not start from its seed"},
        {"reseeded during the round",
         [](const std::string& h, std::uint64_t) {
             // A seed item (4242) right after the Load of the round's world: no player's input.
             return reencode(h, [](tu::Replay& r) { r.stream.insert(r.stream.begin() + 3, {0x09, 0x92, 0x21}); });
         },
         0, "a seed for the board's generator"},
        {"the summary's score raised",
         [](const std::string& h, std::uint64_t) { return reencode(h, [](tu::Replay& r) { r.header.score += 500; }); },
         0, "invalid"},
        {"inputs edited",
         [](const std::string& h, std::uint64_t) {
             return reencode(h, [](tu::Replay& r) {
                 for (std::size_t i = r.stream.size() / 3; i < r.stream.size(); i += 5) r.stream[i] ^= 0x11;
             });
         },
         0, "invalid"},
    };
    for (const auto& c : cases) {
        auto [round, seed] = newRound(server.port(), player.token);
        std::string honest = named(recordRound(dir, seed, "honest"), round);
        ASSERT_FALSE(honest.empty());
        std::string replay = named(c.make(honest, seed), round);
        ASSERT_FALSE(replay.empty()) << c.what;
        json v = submitAndWait(round, std::max<std::int64_t>(0, recordedScore(honest)) + c.extraClaim, replay);
        EXPECT_EQ(v.value("status", ""), "rejected") << c.what << ": " << v.dump();
        EXPECT_NE(v.value("reason", "").find(c.reason), std::string::npos) << c.what << ": " << v.dump();
    }
    EXPECT_TRUE(request(server.port(), "GET", "/api/board").json()["entries"].empty());
}

// The stream position of the `nth` item that steps a frame (idle runs, pointer frames, moves, glides, nudges): an
// item boundary between two ticks, after the answers of the tick before. The stream's layout is in replay.h.
std::size_t beforeFrameItem(const std::vector<std::uint8_t>& s, int nth) {
    std::size_t at = 0;
    auto varint = [&] {
        while (at < s.size() && (s[at] & 0x80)) ++at;
        ++at;
    };
    auto str = [&] {
        std::uint64_t n = 0;
        for (int shift = 0; at < s.size(); shift += 7) {
            std::uint8_t b = s[at++];
            n |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        at += n;
    };
    while (at < s.size()) {
        std::uint8_t kind = s[at] & 0x0f, param = s[at] >> 4;
        bool frame = kind == 1 || kind == 2 || kind == 3 || kind == 13 || kind == 14 || kind == 15;
        if (frame && --nth == 0) return at;
        ++at;
        switch (kind) {
            case 0:
                return at;
            case 1:
            case 7:
            case 8:
            case 9:
                varint();
                break;
            case 2:
                varint();
                varint();
                break;
            case 3:
                ++at;
                break;
            case 6:
                if (param & 2)
                    varint();
                else
                    str();
                if (param & 1) varint();
                break;
            case 10:
                if (param == 2) varint();
                break;
            case 11:
                ++at;
                break;
            case 12: {
                std::uint8_t fields = at + 1 < s.size() ? s[at + 1] : 0;
                at += 2;
                if (fields & 2) varint();
                if (fields & 4) str();
                if (fields & 8) str();
                break;
            }
            case 13:
                at += 2;
                break;
            case 14:
                varint();
                varint();
                varint();
                break;
            default:
                break;
        }
    }
    return s.size();
}

// A call item (an operation by name, with an argument) put into the record's stream between two ticks of its round.
std::string withCall(const std::string& bytes, const std::string& name, long long arg) {
    return reencode(bytes, [&](tu::Replay& r) {
        std::vector<std::uint8_t> item = {std::uint8_t(6 | (1 << 4)), std::uint8_t(name.size())};
        item.insert(item.end(), name.begin(), name.end());
        for (std::uint64_t z = std::uint64_t(arg) << 1;; z >>= 7) {
            item.push_back(std::uint8_t((z & 0x7f) | (z > 0x7f ? 0x80 : 0)));
            if (z <= 0x7f) break;
        }
        std::size_t at = beforeFrameItem(r.stream, 1);
        r.stream.insert(r.stream.begin() + std::ptrdiff_t(at), item.begin(), item.end());
    });
}

// The new-player record with some fields changed, as a script line that puts it in the store before the game starts.
std::string savedRecordLine(const json& changes) {
    json data = {{"score", 0},      {"bestScore", 0}, {"winCount", 0},      {"levelMax", 0},
                 {"totalCoins", 0}, {"bombCount", 2}, {"TimeCount", 2},     {"ScessorsCount", 2},
                 {"StarCount", 1},  {"noAds", false}, {"soundVolume", 1.0}, {"musicVolume", 1.0}};
    data.update(changes);
    return "pref str Data " + data.dump() + "\n";
}

class ForgedRounds : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        std::string db = dir.path() + "/board.db";
        if (std::string(GetParam()) == "postgres") {
            if (PgCluster::binDir().empty()) GTEST_SKIP() << "Debian's postgresql is not installed (./tierup deps)";
            ASSERT_TRUE(cluster.start()) << "initdb/pg_ctl failed";
            db = cluster.url();
        }
        ASSERT_TRUE(server.start({"--db", db, "--verifier", TIERUP_SIM_EXE, "--workers", "2", "--rate-address", "0",
                                  "--rate-register", "0", "--rate-token", "0", "--temp", dir.path()}));
    }
    json submitAndWait(const Account& who, const std::string& round, long long claimed, const std::string& replay) {
        auto r = request(server.port(), "POST", "/api/rounds/" + round + "/replay?score=" + std::to_string(claimed),
                         replay, who.token);
        if (r.status != 202) return r.json();
        return waitVerdict(server.port(), who.token, r.json()["submission"].get<long long>(), 30000);
    }

    TempDir dir;
    PgCluster cluster;
    ServerProcess server;
};

TEST_P(ForgedRounds, EachForgeryIsRefusedWithItsReasonAndTheHonestRoundIsRanked) {
    int port = server.port();
    // The honest rounds: a normal one and the day's, each played from the new-player record the server issued.
    Account honest = registerPlayer(port, "Honest Hana");
    json issued = request(port, "POST", "/api/rounds", "", honest.token).json();
    EXPECT_EQ(issued["start"]["bombCount"], 2) << issued.dump();
    std::string round = issued["round"];
    std::string played = named(recordRound(dir, issued["seed"].get<std::uint64_t>(), "honest"), round);
    ASSERT_FALSE(played.empty());
    json v = submitAndWait(honest, round, 0, played);
    ASSERT_EQ(v.value("status", ""), "accepted") << v.dump();
    std::string why;
    auto record = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(played.data()), played.size(), why);
    ASSERT_TRUE(record);
    EXPECT_EQ(v["score"], record->header.score) << "the server's score";
    auto [daily, dailySeed] = newRound(port, honest.token, true);
    std::string dailyPlayed = named(recordRound(dir, dailySeed, "daily"), daily);
    json d = submitAndWait(honest, daily, 0, dailyPlayed);
    ASSERT_EQ(d.value("status", ""), "accepted") << d.dump();
    EXPECT_EQ(request(port, "GET", "/api/entries/" + std::to_string(d["entry"].get<long long>()) + "/replay").status,
              403)
        << "nobody may copy the day's round from the board while it can still be played";

    struct Case {
        const char* what;
        bool daily;
        // The record sent for the round issued (its id and seed).
        std::function<std::string(const std::string& round, std::uint64_t seed)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"an operation called from the record", false,
         [&](const std::string& r, std::uint64_t s) {
             return withCall(named(recordRound(dir, s, "called"), r), "GameplayControl.Score", 999999);
         },
         "GameplayControl.Score"},
        {"the day's entry of another player", true, [&](const std::string&, std::uint64_t) { return dailyPlayed; },
         "this record was played for another round"},
        {"stocks edited", false,
         [&](const std::string& r, std::uint64_t s) {
             return named(
                 recordRound(dir, {"seed " + std::to_string(s) + "\n" + savedRecordLine({{"bombCount", 1000}}), "", ""},
                             "stocks"),
                 r);
         },
         "the round's start differs from the server's: bombCount"},
        {"a start level the server's record does not allow", false,
         [&](const std::string& r, std::uint64_t s) {
             // START FROM 5, which the edited levelMax offers and the server's does not.
             std::string bytes =
                 named(recordRound(dir,
                                   {"seed " + std::to_string(s) + "\n" + savedRecordLine({{"levelMax", 19}}),
                                    "call PopupMenu.SelectStartFrom 0\n", ""},
                                   "level"),
                       r);
             std::string why;
             auto rec = tu::decodeReplay(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), why);
             EXPECT_TRUE(rec && rec->header.startLevel == 5) << "the round did not start from level 5";
             return bytes;
         },
         "the round's start differs from the server's: levelMax"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Account cheat = registerPlayer(port, "Forger " + std::to_string(++n));
        auto [r, s] = newRound(port, cheat.token, c.daily);
        std::string forged = c.make(r, s);
        ASSERT_FALSE(forged.empty()) << c.what;
        json f = submitAndWait(cheat, r, 0, forged);
        EXPECT_EQ(f.value("status", ""), "rejected") << c.what << ": " << f.dump();
        EXPECT_NE(f.value("reason", "").find(c.reason), std::string::npos) << c.what << ": " << f.dump();
    }
    json board = request(port, "GET", "/api/board?limit=100").json();
    ASSERT_EQ(board["entries"].size(), 1u) << board.dump();
    EXPECT_EQ(board["entries"][0]["player"], honest.id);
    EXPECT_EQ(request(port, "GET", "/api/board?board=daily").json()["entries"].size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Storage, ForgedRounds, ::testing::Values("sqlite", "postgres"));

}  // namespace
