// The score server with the game's own verifier (tierup-sim --verify) and records the headless runner made:
// a played round reaches the board with the score the server computed, and edited records are refused.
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
    std::ofstream(script) << seeds.atStart << "pref int Tut 1\nload main\nwait 1\n" << seeds.atMenu
                          << "call PopupMenu.Play\nwait 2\n" << seeds.inRound << "wait 200\n";
    std::string command = std::string("rm -rf ") + folder + " && mkdir -p " + folder + " && " + TIERUP_SIM_EXE +
                          " --record " + folder + " " + script + " >/dev/null 2>" + folder + ".err";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(folder + "/round-1.tur", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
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

class ServerRealReplays : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start({"--db", dir.path() + "/board.db", "--verifier", TIERUP_SIM_EXE, "--workers", "2",
                                  "--rate-address", "0", "--rate-register", "0", "--rate-token", "0", "--temp",
                                  dir.path()}));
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
    std::string replay = recordRound(dir, seed, "played");
    ASSERT_FALSE(replay.empty()) << "the runner made no record";
    json v = submitAndWait(round, 0, replay);
    ASSERT_EQ(v.value("status", ""), "accepted") << v.dump();
    EXPECT_EQ(v["score"].get<std::int64_t>(), recordedScore(replay));
    json board = request(server.port(), "GET", "/api/board").json();
    ASSERT_EQ(board["entries"].size(), 1u);
    EXPECT_EQ(board["entries"][0]["score"], v["score"]);

    // A game whose session began with another seed deals the round from the issued one by reseeding at its start.
    auto [second, secondSeed] = newRound(server.port(), player.token);
    std::string reseeded = recordRound(dir, {"", "seed " + std::to_string(secondSeed) + "\n", ""}, "menu-seed");
    json w = submitAndWait(second, 0, reseeded);
    EXPECT_EQ(w.value("status", ""), "accepted") << w.dump();
    EXPECT_EQ(request(server.port(), "GET", "/api/entries/" + std::to_string(v["entry"].get<long long>()) + "/replay")
                  .body,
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
        {"a byte changed", [](std::string h, std::uint64_t) { h[h.size() / 2] ^= 0x5a; return h; }, 0, "unreadable"},
        {"another seed's round", [&](const std::string&, std::uint64_t s) { return recordRound(dir, s + 1, "other"); },
         0, "not the round's seed"},
        {"another seed's round named as this one", [&](const std::string&, std::uint64_t s) {
             return reencode(recordRound(dir, s + 1, "renamed"), [s](tu::Replay& r) { r.header.seed = s; });
         }, 0, "board generator does not start from its seed"},
        {"reseeded during the round", [](const std::string& h, std::uint64_t) {
             // A seed item (4242) right after the Load of the round's world: no player's input.
             return reencode(h, [](tu::Replay& r) { r.stream.insert(r.stream.begin() + 3, {0x09, 0x92, 0x21}); });
         }, 0, "a seed for the board's generator"},
        {"the summary's score raised",
         [](const std::string& h, std::uint64_t) { return reencode(h, [](tu::Replay& r) { r.header.score += 500; }); },
         0, "invalid"},
        {"inputs edited", [](const std::string& h, std::uint64_t) {
             return reencode(h, [](tu::Replay& r) {
                 for (std::size_t i = r.stream.size() / 3; i < r.stream.size(); i += 5) r.stream[i] ^= 0x11;
             });
         }, 0, "invalid"},
    };
    for (const auto& c : cases) {
        auto [round, seed] = newRound(server.port(), player.token);
        std::string honest = recordRound(dir, seed, "honest");
        ASSERT_FALSE(honest.empty());
        std::string replay = c.make(honest, seed);
        ASSERT_FALSE(replay.empty()) << c.what;
        json v = submitAndWait(round, std::max<std::int64_t>(0, recordedScore(honest)) + c.extraClaim, replay);
        EXPECT_EQ(v.value("status", ""), "rejected") << c.what << ": " << v.dump();
        EXPECT_NE(v.value("reason", "").find(c.reason), std::string::npos) << c.what << ": " << v.dump();
    }
    EXPECT_TRUE(request(server.port(), "GET", "/api/board").json()["entries"].empty());
}

}  // namespace
