// Forged records: each made from an honest round's record as a cheater would edit it, each refused by the verifier
// and by `tierup-sim --verify` with the reason that names what no player could have done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frontends/midend/records.h"
#include "frontends/midend/runner.h"
#include "frontends/sim/verify.h"
#include "platform/prefs.h"

namespace {

std::vector<tu::Replay> recordRounds(const std::string& script) {
    std::vector<tu::Replay> rounds;
    std::ostringstream out, err;
    tu::setPrefs(std::make_unique<tu::MemoryPrefStore>());
    tu::midend::Runner::Config cfg;
    cfg.roundEnded = [&](const tu::Replay& r) { rounds.push_back(r); };
    tu::midend::Runner runner(out, err, std::move(cfg));
    std::istringstream in(script);
    EXPECT_EQ(runner.run(in), tu::midend::Runner::Ok) << err.str();
    return rounds;
}

std::string scenario(const char* name) {
    std::ifstream in(std::string(TIERUP_SOURCE_DIR) + "/tests/scenarios/" + name);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("replay save", 0) != 0) out += line + "\n";
    return out;
}

// The round played to its loss: drags, the next-line button, a continue paid by a rewarded video, Home.
const tu::Replay& honest() {
    static tu::Replay r = recordRounds(scenario("replay_round_to_loss.sim")).at(0);
    return r;
}

// A short round that levels up the saved record before it is left for the menu.
const tu::Replay& other() {
    static tu::Replay r = recordRounds(
                              "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\npress -2.5 -3.5\n"
                              "drag 0.5 0.5 0.3\nrelease\nwait 3\ncall GameplayControl.Pause\nwait 1\n"
                              "call PopupPause.GotoMenu\nwait 2\n")
                              .at(0);
    return r;
}

// Stream items as the format writes them.
struct Items {
    std::vector<uint8_t> b;
    Items& var(uint64_t v) {
        do {
            uint8_t x = v & 0x7f;
            v >>= 7;
            b.push_back(uint8_t(x | (v ? 0x80 : 0)));
        } while (v);
        return *this;
    }
    Items& zz(int64_t v) { return var((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
    Items& str(const std::string& s) {
        var(s.size());
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A call by name, with an integer argument when given.
    Items& call(const std::string& name, std::optional<int32_t> arg = std::nullopt) {
        b.push_back(uint8_t(0x06 | (arg ? 0x10 : 0)));
        str(name);
        if (arg) zz(*arg);
        return *this;
    }
    // The same call again, named by its index among the names written before.
    Items& callAgain(uint64_t index) {
        b.push_back(0x26);
        return var(index);
    }
    // A service event raised between frames, with no arguments.
    Items& event(uint8_t code) {
        b.insert(b.end(), {0x0c, code, 0});
        return *this;
    }
    Items& idle(uint64_t frames) {
        b.push_back(0x01);
        return var(frames - 1);
    }
    Items& frame(int64_t dx, int64_t dy) {
        b.push_back(0x02);
        return zz(dx).zz(dy);
    }
};

// Where the first tick, the Load of the round's world and the services' answers the world's build asked for, ends.
size_t afterFirstTick(const tu::Replay& r) {
    const std::vector<uint8_t>& s = r.stream;
    size_t at = 3;  // the Load: a byte and two of scene index
    auto skipVar = [&] {
        while (at < s.size() && (s[at] & 0x80)) ++at;
        ++at;
    };
    auto skipStr = [&] {
        uint64_t n = 0;
        for (int shift = 0; at < s.size(); shift += 7) {
            uint8_t x = s[at++];
            n |= uint64_t(x & 0x7f) << shift;
            if (!(x & 0x80)) break;
        }
        at += n;
    };
    while (at < s.size()) {
        uint8_t op = s[at] & 0x0f, p = s[at] >> 4;
        if (op == 0x0a) {  // an answer
            ++at;
            if (p == 2) skipVar();
        } else if (op == 0x0b) {  // a service call
            at += 2;
        } else if (op == 0x0c) {  // a service event
            uint8_t present = s[at + 2];
            at += 3;
            if (present & 2) skipVar();
            if (present & 4) skipStr();
            if (present & 8) skipStr();
        } else {
            break;
        }
    }
    return at;
}

void insertAt(tu::Replay& r, size_t at, const Items& items) {
    r.stream.insert(r.stream.begin() + long(at), items.b.begin(), items.b.end());
}

// Where the service event with `code` and `text1` stands in the stream, and how long the item is.
std::pair<size_t, size_t> findEvent(const tu::Replay& r, uint8_t code, const std::string& text1) {
    const std::vector<uint8_t>& s = r.stream;
    for (size_t i = 0; i + 3 < s.size(); ++i) {
        if ((s[i] & 0x0f) != 0x0c || s[i + 1] != code || s[i + 2] > 15) continue;
        uint8_t present = s[i + 2];
        size_t at = i + 3;
        auto skipVar = [&] {
            while (at < s.size() && (s[at] & 0x80)) ++at;
            ++at;
        };
        auto readStr = [&] {
            uint64_t n = 0;
            int shift = 0;
            while (at < s.size()) {
                uint8_t x = s[at++];
                n |= uint64_t(x & 0x7f) << shift;
                shift += 7;
                if (!(x & 0x80)) break;
            }
            std::string t(s.begin() + long(std::min(at, s.size())), s.begin() + long(std::min(at + n, s.size())));
            at += n;
            return t;
        };
        if (present & 2) skipVar();
        std::string t1 = (present & 4) ? readStr() : std::string();
        if (present & 8) readStr();
        if (t1 == text1 && at <= s.size()) return {i, at - i};
    }
    return {0, 0};
}

// The end mark's place: items added there follow the round's last tick.
size_t atEnd(const tu::Replay& r) { return r.stream.size() - 1; }

// A splice's header claims the frames its stream holds, as a forger would make it.
void claimItsFrames(tu::Replay& r) {
    tu::StreamCheck c = tu::checkReplayStream(r, tu::kMaxReplayFrames);
    if (c.outcome == tu::StreamCheck::Outcome::End) r.header.frames = c.frames;
}

struct Forgery {
    const char* name;
    std::function<void(tu::Replay&)> edit;
    const char* reason;
};

TEST(ForgedRecords, EachIsRefusedWithWhatNoPlayerCouldHaveDone) {
    constexpr uint8_t kOpened = 0, kClosed = 1, kStarted = 3, kEnded = 4, kRewarded = 5, kOfferwallCredited = 18;
    auto call = [](std::string name, std::optional<int32_t> arg = std::nullopt) {
        return [name, arg](tu::Replay& r) { insertAt(r, afterFirstTick(r), Items{}.call(name, arg)); };
    };
    const Forgery cases[] = {
        // Operations of the game called by name: none is a control a player can tap.
        {"the score set", call("GameplayControl.Score", 999999), "an input no player can make: GameplayControl.Score"},
        {"a block's tier set", call("Block.ID", 18), "an input no player can make: Block.ID"},
        {"bombs added", call("GameplayControl.BombCountIncrease", 1000),
         "an input no player can make: GameplayControl.BombCountIncrease"},
        {"stars added", call("GameplayControl.StarCountIncrease", 5),
         "an input no player can make: GameplayControl.StarCountIncrease"},
        {"the board cleared", call("GameplayControl.ClearLevel"),
         "an input no player can make: GameplayControl.ClearLevel"},
        {"the line timer reset", call("GameplayControl.TimerReset"),
         "an input no player can make: GameplayControl.TimerReset"},
        {"the continue offer taken with its popup hidden", call("PopupContinue.PlayOn"),
         "an input no player can make: PopupContinue.PlayOn"},
        {"every block merged", call("GameplayControl.AllBlockMerge"),
         "an input no player can make: GameplayControl.AllBlockMerge"},
        {"the match clock stopped", call("MatchTime.StopTime"), "an input no player can make: MatchTime.StopTime"},
        {"the round lost on demand", call("GameplayControl.Lose"), "an input no player can make: GameplayControl.Lose"},
        {"home without the pause popup", call("GameplayControl.HomeClick"),
         "an input no player can make: GameplayControl.HomeClick"},
        {"a toast shown",
         [](tu::Replay& r) {
             Items i;
             i.b.push_back(0x46);
             i.str("GameplayControl.ToastMessageShow").str("hi");
             insertAt(r, afterFirstTick(r), i);
         },
         "an input no player can make: GameplayControl.ToastMessageShow"},
        {"the lose popup's coin reward with the popup hidden", call("@PopupLose.CoinReward"),
         "no shown control is bound to PopupLose.CoinReward"},
        {"10,000 boards created in one tick",
         [](tu::Replay& r) {
             Items i;
             i.call("GameplayControl.CreateBoard");
             for (int k = 1; k < 10000; ++k) i.callAgain(0);
             insertAt(r, afterFirstTick(r), i);
         },
         "more inputs in one tick than a player makes"},
        {"31 focus changes in each of 40 ticks",
         [](tu::Replay& r) {
             Items i;
             for (int t = 0; t < 40; ++t) {
                 for (int k = 0; k < 31; ++k) i.b.push_back(k % 2 ? 0x14 : 0x04);
                 i.idle(1);
             }
             insertAt(r, afterFirstTick(r), i);
             r.header.frames += 40;
         },
         "more inputs than a player makes in the record's time"},
        // The carried start level beyond what the round's own saved record allows.
        {"a start level above the saved record's", [](tu::Replay& r) { r.header.carry.set("startFromLevel", 10); },
         "a start level the saved record does not allow: 10 (its levelMax is 0)"},
        // The day's round carried into a round whose game, by its services' answer, has no shared board to issue it.
        {"a daily round on a game with no shared board", [](tu::Replay& r) { r.header.carry.set("dailyNext", 1); },
         "a daily round on a game with no shared board"},
        // Service answers no service gave.
        {"a rewarded video's reward with none shown",
         [](tu::Replay& r) { insertAt(r, afterFirstTick(r), Items{}.event(kRewarded)); },
         "rewardedVideoAdRewarded (none asked for)"},
        {"a rewarded video's whole showing with none asked for",
         [&](tu::Replay& r) {
             insertAt(r, afterFirstTick(r),
                      Items{}.event(kOpened).event(kStarted).event(kEnded).event(kRewarded).event(kClosed));
         },
         "rewardedVideoAdOpened (none asked for)"},
        {"the one video's reward 1,000 times",
         [](tu::Replay& r) {
             auto [at, len] = findEvent(r, kRewarded, "DefaultRewardedVideo");
             ASSERT_GT(len, 0u) << "the honest round's reward";
             std::vector<uint8_t> one(r.stream.begin() + long(at), r.stream.begin() + long(at + len));
             for (int k = 0; k < 999; ++k) r.stream.insert(r.stream.begin() + long(at + len), one.begin(), one.end());
         },
         "rewardedVideoAdRewarded (more than the 1 asked for)"},
        {"an offer wall's credit",
         [](tu::Replay& r) { insertAt(r, afterFirstTick(r), Items{}.event(kOfferwallCredited)); },
         "offerwallAdCredited (none asked for)"},
        // Splices and what follows the end.
        {"another round's stream under this header",
         [](tu::Replay& r) {
             r.stream = other().stream;
             claimItsFrames(r);
         },
         "the final state differs from the recorded one"},
        {"this round's start and another's rest",
         [](tu::Replay& r) {
             std::vector<uint8_t> s(r.stream.begin(), r.stream.begin() + long(afterFirstTick(r)));
             s.insert(s.end(), other().stream.begin() + long(afterFirstTick(other())), other().stream.end());
             r.stream = s;
             claimItsFrames(r);
         },
         "the final state differs from the recorded one"},
        {"this round's stream cut short and another's rest",
         [](tu::Replay& r) {
             std::vector<uint8_t> s(r.stream.begin(), r.stream.begin() + long(r.stream.size() / 2));
             s.insert(s.end(), other().stream.begin() + long(other().stream.size() / 2), other().stream.end());
             r.stream = s;
         },
         "a drag step while the pointer is up"},
        {"a frame after the round's end",
         [](tu::Replay& r) {
             insertAt(r, atEnd(r), Items{}.idle(1));
             r.header.frames += 1;
         },
         "an input after the round's end"},
        {"a tap after the round's end", [](tu::Replay& r) { insertAt(r, atEnd(r), Items{}.call("PopupMenu.Play")); },
         "an input after the round's end"},
        {"a scene loaded in the round",
         [](tu::Replay& r) {
             insertAt(r, afterFirstTick(r), Items{{0x08, 0}});
         },
         "an input no player can make: a scene load"},
        {"a pointer step past any screen",
         [](tu::Replay& r) {
             insertAt(r, afterFirstTick(r), Items{}.frame(-3309, 0).frame(-9223372036854775807LL + 18, 0));
         },
         "a pointer far off the screen"},
    };
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tierup-forged";
    std::filesystem::create_directories(dir);
    for (const Forgery& c : cases) {
        SCOPED_TRACE(c.name);
        tu::Replay r = honest();
        c.edit(r);
        if (::testing::Test::HasFatalFailure()) return;
        sim::Verdict v = sim::verifyReplay(r);
        EXPECT_FALSE(v.valid);
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
        // The same through the runner's command line: a file, a verdict line, exit 1.
        std::string why, file = (dir / "forged.tur").string();
        ASSERT_TRUE(tu::midend::writeReplayFile(file, r, why)) << why;
        std::ostringstream out, err;
        EXPECT_EQ(sim::verifyMain(file, out, err), 1);
        nlohmann::json j = nlohmann::json::parse(out.str());
        EXPECT_EQ(j["valid"], false);
        EXPECT_NE(j["reason"].get<std::string>().find(c.reason), std::string::npos) << j["reason"];
        EXPECT_TRUE(j["saved"]["end"].is_null()) << "no progress to move for a refused round";
    }
    std::filesystem::remove_all(dir);
}

// The honest rounds the forgeries are made from verify, so each refusal above is the edit's.
TEST(ForgedRecords, TheRecordsTheyAreMadeFromVerify) {
    for (const tu::Replay* r : {&honest(), &other()}) {
        sim::Verdict v = sim::verifyReplay(*r);
        EXPECT_TRUE(v.valid) << v.reason;
    }
}

// A script may still call what no player can; its round then is not a record, and none is handed up.
TEST(ForgedRecords, ARoundAScriptPlayedByOperationsIsNotHandedUp) {
    const char* scripts[] = {
        "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\ncall GameplayControl.Score 999999\nwait 1\n"
        "call GameplayControl.Pause\nwait 1\ncall PopupPause.GotoMenu\nwait 2\n",
        "pref int Tut 1\nload main\ncall PopupMenu.StartPlay\nwait 1.5\ncall GameplayControl.Lose\nwait 8\n",
    };
    for (const char* s : scripts) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(recordRounds(s).empty());
    }
}

}  // namespace

namespace {

// A finger may tap a control that is shown but not taking taps (the next-line button while it waits): nothing
// happens, and the record with that tap is still the round it was. A hidden one cannot be tapped at all.
TEST(ForgedRecords, ATapOnAShownButDisabledControlDoesNothing) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"GameplayControl.nextButton", true},
        {"@GameplayControl.next_button_pressed", true},
        {"GameplayControl.next_button_pressed", true},
        {"PopupMenu.pauseFXToggle", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tu::Replay r = other();  // its first seconds: the next-line button waits, the pause popup is hidden
        insertAt(r, afterFirstTick(r), Items{}.call(c.name));
        sim::Verdict v = sim::verifyReplay(r);
        EXPECT_EQ(v.valid, c.valid) << v.reason;
        if (c.valid) {
            EXPECT_EQ(v.hash, other().header.hash);
        } else {
            EXPECT_NE(v.reason.find(std::string("a click on the hidden control ") + c.name), std::string::npos)
                << v.reason;
        }
    }
}

}  // namespace
