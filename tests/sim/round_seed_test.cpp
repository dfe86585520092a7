// The seed a verdict reports is the one the round was dealt from, and a round reseeded while it runs is invalid:
// otherwise a record could claim the issued seed and deal the rest of the round from one searched for.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontends/midend/runner.h"
#include "frontends/sim/verify.h"
#include "platform/runtime.h"

namespace {

struct Case {
    const char* name;
    const char* beforePlay;
    bool reseedInRound;  // a seed item spliced into the round's stream: no player's input, nor any game's
    bool valid;
    uint64_t seed;
    const char* reason;
};

TEST(RoundSeed, TheVerdictNamesTheSeedTheRoundStartedFromAndRefusesAReseedWithinIt) {
    const Case cases[] = {
        {"the session's seed", "", false, true, 1, ""},
        {"reseeded at the menu", "seed 77\n", false, true, 77, ""},
        {"reseeded mid-round", "seed 77\n", true, false, 77, "a seed for the board's generator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<tu::Replay> replay;
        {
            std::ostringstream out, err;
            tu::midend::Runner r(out, err);
            std::istringstream in(std::string("pref int Tut 1\nload main\n") + c.beforePlay +
                                  "call PopupMenu.StartPlay\nwait 2\nwait 240\nexpect state LOSE\n");
            ASSERT_EQ(r.run(in), tu::midend::Runner::Ok) << err.str();
            replay = r.lastReplay();
        }
        ASSERT_TRUE(replay);
        ASSERT_EQ(replay->header.end, tu::ReplayEnd::Lost);
        if (c.reseedInRound) {
            // After the Load of the round's world (the stream's first item: a byte and two of scene index).
            const uint8_t seed78[] = {0x09, 78};
            replay->stream.insert(replay->stream.begin() + 3, std::begin(seed78), std::end(seed78));
        }
        sim::Verdict v = sim::verifyReplay(*replay);
        EXPECT_EQ(v.valid, c.valid) << v.reason;
        EXPECT_EQ(v.seed, c.seed);
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
    }
}

// A script that reseeds the generator while a round runs still runs, but its round is not handed out as a record.
TEST(RoundSeed, AScriptThatReseedsARoundHandsNoRecordOfIt) {
    std::ostringstream out, err;
    tu::midend::Runner r(out, err);
    std::istringstream in(
        "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 2\nseed 78\nwait 240\n"
        "expect state LOSE\n");
    ASSERT_EQ(r.run(in), tu::midend::Runner::Ok) << err.str();
    EXPECT_FALSE(r.lastReplay());
    EXPECT_NE(r.recorder().spoiled().find("seeded"), std::string::npos) << r.recorder().spoiled();
}

}  // namespace
