// The seed a verdict reports is the one the round was dealt from, and a round reseeded while it runs is invalid:
// otherwise a record could claim the issued seed and deal the rest of the round from one searched for.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontends/sim/runner.h"
#include "frontends/sim/verify.h"
#include "platform/runtime.h"

namespace {

struct Case {
    const char* name;
    const char* beforePlay;
    const char* duringRound;
    bool valid;
    uint64_t seed;
    const char* reason;
};

TEST(RoundSeed, TheVerdictNamesTheSeedTheRoundStartedFromAndRefusesAReseedWithinIt) {
    const Case cases[] = {
        {"the session's seed", "", "", true, 1, ""},
        {"reseeded at the menu", "seed 77\n", "", true, 77, ""},
        {"reseeded mid-round", "seed 77\n", "seed 78\n", false, 77, "reseeded during the round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<tu::Replay> replay;
        {
            std::ostringstream out, err;
            sim::Runner r(out, err);
            std::istringstream in(std::string("pref int Tut 1\nload main\n") + c.beforePlay +
                                  "call PopupMenu.StartPlay\nwait 2\n" + c.duringRound + "wait 240\nexpect state LOSE\n");
            ASSERT_EQ(r.run(in), sim::Runner::Ok) << err.str();
            replay = r.lastReplay();
        }
        ASSERT_TRUE(replay);
        ASSERT_EQ(replay->header.end, tu::ReplayEnd::Lost);
        sim::Verdict v = sim::verifyReplay(*replay);
        EXPECT_EQ(v.valid, c.valid) << v.reason;
        EXPECT_EQ(v.seed, c.seed);
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
    }
}

}  // namespace
