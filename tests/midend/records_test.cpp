// A record becomes a session in one place: the store as the round found it (the kept rounds left alone), the
// record's clock, seed and round, and the generators' states it holds rather than its seed's.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "frontends/midend/records.h"
#include "frontends/midend/runner.h"
#include "platform/clock.h"
#include "platform/pref_store.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/replay_store.h"
#include "platform/runtime.h"

namespace {

class SessionFromRecord : public ::testing::Test {
protected:
    void SetUp() override { tu::rt().reset(); }
    void TearDown() override { tu::rt().reset(); }

    // A round begun and left running: its record, interrupted, carries the store it started from.
    static tu::Replay record() {
        std::ostringstream out, err;
        tu::midend::Runner r(out, err);
        std::istringstream in("pref int Tut 1\npref str Note kept\nload main\ncall PopupMenu.StartPlay\nwait 1\n");
        EXPECT_EQ(r.run(in), tu::midend::Runner::Ok) << err.str();
        std::optional<tu::Replay> got = r.lastReplay();
        EXPECT_TRUE(got);
        return got ? *got : tu::Replay{};
    }

    // A store a round does not start from: a key the record does not hold, one it holds with another value, and a
    // kept round's key.
    static std::unique_ptr<tu::PrefStore> staleStore() {
        auto s = std::make_unique<tu::MemoryPrefStore>();
        s->setInt("Stale", 7);
        s->setString("Note", "changed since");
        s->setString(tu::kLastRoundKey, "the kept round");
        return s;
    }
};

TEST_F(SessionFromRecord, StartsFromTheRecordsStoreClockSeedRoundAndGenerators) {
    tu::Replay r = record();
    ASSERT_FALSE(r.header.prefs.empty());
    // Generators' states no seed deals, so that a session left at its seed's would show.
    r.header.seed = 5;
    r.header.board.seed(1001);
    r.header.board.next();
    r.header.wheel.seed(2002);
    r.header.round = "0123456789abcdef0123456789abcdef";
    r.header.clock = tu::Clock::fromCivil(2027, 3, 4, 5, 6, 7);

    struct Case {
        const char* name;
        bool installed;  // the store installed now (a round resumed on the player's own), else one handed over
    };
    for (const Case& c : {Case{"a store of its own", false}, Case{"the installed store", true}}) {
        SCOPED_TRACE(c.name);
        tu::rt().reset();
        std::unique_ptr<tu::PrefStore> handed = staleStore();
        if (c.installed) tu::setPrefs(std::move(handed));
        tu::ReplayPlayer player(r);
        std::unique_ptr<tu::Session> s = tu::midend::sessionFromRecord(r, player, std::move(handed), nullptr);
        ASSERT_TRUE(s);
        tu::PrefStore& store = tu::prefs();
        for (const auto& e : r.header.prefs) {
            if (e.isInt)
                EXPECT_EQ(store.getInt(e.key, -12345), e.i) << e.key;
            else
                EXPECT_EQ(store.getString(e.key, "(missing)"), e.s) << e.key;
        }
        EXPECT_EQ(store.getString("Note", ""), "kept") << "the value the round started with";
        EXPECT_FALSE(store.hasKey("Stale")) << "a key the round did not start with";
        EXPECT_EQ(store.getString(tu::kLastRoundKey, ""), "the kept round") << "the rounds kept on the device stay";
        EXPECT_EQ(s->seed(), 5u);
        EXPECT_EQ(s->round(), r.header.round);
        EXPECT_EQ(tu::Clock::now(), r.header.clock);
        EXPECT_TRUE(tu::Random::state() == r.header.board) << "the board's generator as the record holds it";
        EXPECT_TRUE(tu::WheelRandom::state() == r.header.wheel) << "the wheel's generator as the record holds it";
    }
}

}  // namespace
