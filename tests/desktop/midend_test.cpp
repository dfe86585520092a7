// The core the desktop and the web share: the away rule from raw events, the pacing of frames, where a round goes
// when it ends, and the dump's common parts, the same for both front ends.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_test_support.h"
#include "frontends/draw/scene_drawer.h"
#include "frontends/midend/away_policy.h"
#include "frontends/midend/back_queue.h"
#include "frontends/midend/game.h"
#include "frontends/midend/pacing.h"
#include "frontends/midend/round_routing.h"
#include "platform/http_client.h"
#include "platform/prefs.h"
#include "platform/replay_format.h"
#include "platform/replay_store.h"
#include "platform/session.h"
#include "services/local_ads.h"
#include "shell/game_manager.h"

namespace tu::midend {
namespace {

using Cause = AwayPolicy::Cause;
using Step = AwayPolicy::Step;

// --- the away rule ---------------------------------------------------------------------------------------------

TEST(AwayPolicy, EachRawEventGivesTheGameTheFocusAndPauseStepsOfTheOneRule) {
    // One raw event and the exact steps report() must return for it. The vectors are compared
    // whole, so order counts: focus is lost before the pause, and the game resumes before focus
    // comes back. An empty list means the event changed nothing the game needs to hear.
    struct Event {
        Cause cause;
        bool on;
        std::vector<Step> steps;  // what the game hears
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        int pauses;
    };
    const Step L = Step::FocusLost, P = Step::Paused, R = Step::Resumed, G = Step::FocusGained;
    const Case cases[] = {
        {"the page hidden and shown", {{Cause::Hidden, true, {L, P}}, {Cause::Hidden, false, {R, G}}}, 1},
        {"a card up and down", {{Cause::Card, true, {L, P}}, {Cause::Card, false, {R, G}}}, 1},
        {"the phone sideways and upright", {{Cause::Sideways, true, {L, P}}, {Cause::Sideways, false, {R, G}}}, 1},
        {"the window minimised and restored", {{Cause::Minimised, true, {L, P}}, {Cause::Minimised, false, {R, G}}}, 1},
        {"the window unfocused only", {{Cause::Unfocused, true, {L}}, {Cause::Unfocused, false, {G}}}, 0},
        {"unfocused, then minimised: one focus loss, then the pause",
         {{Cause::Unfocused, true, {L}},
          {Cause::Minimised, true, {P}},
          {Cause::Minimised, false, {R}},
          {Cause::Unfocused, false, {G}}},
         1},
        {"hidden under a card: away once, back once the last of them ends",
         {{Cause::Card, true, {L, P}},
          {Cause::Hidden, true, {}},
          {Cause::Hidden, false, {}},
          {Cause::Card, false, {R, G}}},
         1},
        {"the same event twice is heard once",
         {{Cause::Hidden, true, {L, P}},
          {Cause::Hidden, true, {}},
          {Cause::Hidden, false, {R, G}},
          {Cause::Hidden, false, {}}},
         1},
        {"an end without a start changes nothing", {{Cause::Card, false, {}}, {Cause::Unfocused, false, {}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new policy for each case keeps causes from carrying over; within a case they do carry
        // over, which is what the overlapping cases rely on.
        AwayPolicy away;
        for (size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            EXPECT_EQ(away.report(e.cause, e.on), e.steps) << "event " << i;
        }
        // Overlapping causes count as one pause: Hidden reported under a Card leaves the count at
        // 1, while losing the focus alone leaves it at 0.
        EXPECT_EQ(away.pauses(), c.pauses);
        EXPECT_TRUE(away.focused()) << "every case ends with the game in front";
        EXPECT_TRUE(away.framesRun());
    }
}

// The causes here pile up rather than replace each other: Unfocused is reported at the start and
// never ended. It doesn't stop frames by itself, so the later checks depend on Card, Minimised and
// Sideways.
TEST(AwayPolicy, AwayNoFramesRunAndTheCardCountsOnlyWhileTheScreenCanBeSeen) {
    AwayPolicy away;
    away.report(Cause::Unfocused, true);
    EXPECT_TRUE(away.framesRun()) << "an unfocused window on screen goes on";
    away.report(Cause::Card, true);
    EXPECT_FALSE(away.framesRun());
    EXPECT_TRUE(away.cardClockRuns());
    EXPECT_FALSE(away.unseen());
    away.report(Cause::Minimised, true);
    EXPECT_TRUE(away.unseen());
    EXPECT_FALSE(away.cardClockRuns()) << "nobody sees the card count";
    away.report(Cause::Minimised, false);
    away.report(Cause::Sideways, true);
    // Sideways began before the card ended, so there is no gap in which frames could start again.
    away.report(Cause::Card, false);
    EXPECT_FALSE(away.framesRun()) << "still covered sideways";
    EXPECT_FALSE(away.cardClockRuns());
}

// --- pacing ----------------------------------------------------------------------------------------------------

TEST(Pacer, FullRateWhileThePictureChangesTenFramesASecondAtRestAndInputBringsTheNextFrameAtOnce) {
    Pacer p;
    p.start(10);  // the first frame runs at 10
    double t = 10;
    for (int i = 0; i < 30; ++i) {  // half a second of frames that drew something
        if (i > 0) {
            EXPECT_TRUE(p.due(t));
        }
        // The arguments are the frame's time, whether it drew anything, and whether something is
        // still waiting. Either of the two flags keeps the pacer from going to rest.
        p.ran(t, true, false);
        t += kTickSeconds;
    }
    t -= kTickSeconds;  // the last frame's time
    EXPECT_FALSE(p.idle(t));
    EXPECT_DOUBLE_EQ(p.period(t), kTickSeconds);
    EXPECT_NEAR(p.nextFrame(), t + kTickSeconds, 1e-9);
    // A repaint a little early still runs a frame; one much earlier does not (a faster screen gets no more).
    EXPECT_TRUE(p.due(t + kTickSeconds - 0.003));
    // The allowance for an early repaint lies between 3 and 6 ms. On a screen with 120 repaints a
    // second, every other one comes about 8.3 ms early and is refused, which holds the game to 60.
    EXPECT_FALSE(p.due(t + kTickSeconds - 0.006));

    double drewLast = t;
    // Rest is measured from the last frame that drew, so drewLast stays fixed while t moves on.
    // The extra 0.05 s carries the loop clearly past the threshold instead of ending right on it.
    while (t < drewLast + Pacer::kIdleAfter + 0.05) {  // frames that drew nothing
        t += kTickSeconds;
        p.ran(t, false, false);
    }
    EXPECT_TRUE(p.idle(t));
    EXPECT_DOUBLE_EQ(p.period(t), Pacer::kIdlePeriod);
    EXPECT_FALSE(p.due(t + 0.05)) << "at rest, the next frame is a tenth of a second away";
    EXPECT_TRUE(p.due(t + Pacer::kIdlePeriod));

    // The tap comes 0.02 s after the last frame, well inside the resting period of a tenth of a
    // second, so without wake() the next frame would still be about 0.08 s away.
    double tap = t + 0.02;
    p.wake(tap);
    EXPECT_FALSE(p.idle(tap));
    EXPECT_LE(p.nextFrame(), tap) << "the tap's frame is due at once";
    EXPECT_TRUE(p.due(tap + kTickSeconds));
}

TEST(Pacer, SomethingWaitingKeepsTheFullRateAndAScheduleThatFellBehindIsNotCaughtUp) {
    Pacer p;
    p.start(0);
    double t = 0;
    for (int i = 0; i < 60; ++i) {
        t += kTickSeconds;
        p.ran(t, false, true);  // a script or a queued Back waits
    }
    EXPECT_FALSE(p.idle(t));
    // Five seconds hold about 300 frames at 60 a second. If the schedule only moved on one tick
    // from where it stood, all of those would be due at once; instead it is brought up to the time
    // of the late frame.
    p.ran(t + 5, true, false);  // a stall of five seconds
    EXPECT_NEAR(p.nextFrame(), t + 5, 1e-9) << "the next frame is now, not a catch-up of the missed ones";
}

// --- where rounds go -------------------------------------------------------------------------------------------

Replay endedRound(int32_t score) {
    // Only the header is filled in and no input is recorded. The score is what the test uses to
    // recognise the round, both in the submitted list and when it is read back from the store.
    Replay r;
    r.header.version = gameVersion();
    r.header.end = ReplayEnd::Lost;
    r.header.score = score;
    r.header.frames = 600;
    return r;
}

// Watching overrides everything: a watched round is neither stored nor submitted even when there
// is a board. For a live round, keeping doesn't depend on the board, only offering does.
TEST(RoundRouting, ALiveRoundIsKeptAndOfferedToTheBoardAWatchedOneIsNeither) {
    struct Case {
        const char* name;
        bool board, watching;
        bool kept, offered;
    };
    const Case cases[] = {
        {"live, with a shared board", true, false, true, true},
        {"live, no board", false, false, true, false},
        {"watched, with a shared board", true, true, false, false},
        {"watched, no board", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPrefStore store;
        std::vector<int32_t> submitted;
        // Without a board the Submit function is empty, so routing has to check it before calling
        // it.
        RoundRouting routing(
            c.board ? RoundRouting::Submit([&](const Replay& r) { submitted.push_back(r.header.score); }) : nullptr);
        // The returned flags are checked against what really happened, the key in the store and
        // the scores passed to Submit, so a flag that is set without its action fails too.
        RoundRouting::Routed routed = routing.ended(endedRound(40), c.watching, store);
        EXPECT_EQ(routed.kept, c.kept);
        EXPECT_EQ(routed.offered, c.offered);
        EXPECT_EQ(store.hasKey(kLastRoundKey), c.kept);
        EXPECT_EQ(submitted, c.offered ? std::vector<int32_t>{40} : std::vector<int32_t>{});
        std::string why;
        if (c.kept) {
            std::optional<Replay> back = keptRound(store, kLastRoundKey, why);
            ASSERT_TRUE(back) << why;
            EXPECT_EQ(back->header.score, 40);
        }
    }
}

// --- the game core on both front ends --------------------------------------------------------------------------

// A server that never answers: the shared board's services are there, signed out.
struct SilentHttp : HttpClient {
    // The Done callback is dropped without being called, so no request ever completes, not even
    // with an error.
    void send(const HttpRequest&, Done) override {}
};

// The game is given pointers to the streams, the drawer and the HTTP client, so game_ is declared
// last and destroyed before them. A test calls make() before anything else, since SetUp only
// prepares the store.
class GameCore : public ::testing::Test {
protected:
    void SetUp() override { setPrefs(freshStore()); }
    void TearDown() override {
        game_.reset();
        setPrefs(std::make_unique<MemoryPrefStore>());
    }
    static std::unique_ptr<MemoryPrefStore> freshStore() {
        auto store = std::make_unique<MemoryPrefStore>();
        store->setInt("Tut", 1);
        return store;
    }
    // May be called several times in a test, once for each front end or case. The first call uses
    // the store from SetUp; later calls destroy the old game first and then install a new store,
    // so kept rounds don't leak between cases. A null http builds the game without a server
    // client.
    void make(Front front, HttpClient* http) {
        if (game_) {
            game_.reset();
            setPrefs(freshStore());
        }
        Game::Config cfg;
        cfg.front = front;
        cfg.seed = 7;
        cfg.out = &out_;
        cfg.err = &err_;
        game_ = std::make_unique<Game>(cfg, router_);
        // The drawer and the services are in place before start(), so the game has them from its
        // first frame.
        game_->setDrawer(&drawer_);
        game_->installServices(http, "Player", "");
        game_->start();
    }
    // Frames of real time, each drawn with the overlays as a front end draws them.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // One tick of real time passes on each turn, whether or not the game itself may run,
            // which is how a card's countdown goes on while the game is held. The overlay is
            // rebuilt each time, reported through drawn() and then painted, so the dump and the
            // Back handling see the current picture.
            game_->frame(kTickSeconds);
            draw::Overlay o;
            game_->addServiceOverlays(o, 0, nullptr);
            o.actions.push_back({"a front end's own", [] {}});
            game_->drawn(o);
            drawer_.draw(target_.canvas(), &o);
        }
    }
    // Valid only after make(), as it goes through game_ and the services installed there.
    LocalAds& ads() { return *game_->backScreens().ads; }

    std::ostringstream out_, err_;
    desktop::testing::SoftwareTarget target_{360, 640};
    draw::SceneDrawer drawer_;
    draw::PointerRouter router_;
    SilentHttp http_;
    std::unique_ptr<Game> game_;
};

// The keys of an object, and of the objects under it, as "a.b" paths.
std::set<std::string> keyPaths(const nlohmann::json& j, const std::string& at = "") {
    // For {"a": {"b": 1}, "c": [2]} the result is a, a.b and c. Arrays are not entered and a value
    // that is not an object adds nothing below its own key, so differing values or array lengths
    // don't affect the comparison.
    std::set<std::string> keys;
    if (!j.is_object()) return keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        std::string path = at.empty() ? it.key() : at + "." + it.key();
        keys.insert(path);
        for (const std::string& k : keyPaths(it.value(), path)) keys.insert(k);
    }
    return keys;
}

TEST_F(GameCore, TheDumpsCommonPartsHaveTheSameKeysOnTheDesktopAndOnTheWeb) {
    std::set<std::string> keys[2];
    for (Front front : {Front::Desktop, Front::Web}) {
        SCOPED_TRACE(front == Front::Web ? "web" : "desktop");
        make(front, &http_);
        // The values are the scale from output pixels to page units, the canvas's x and y in the
        // page, and the pixel ratio. The checks below expect a view 360 pixels wide to be reported
        // as 180, and one starting at pixel 0 to have its origin at x = 10.
        if (front == Front::Web) game_->setDumpFrame({0.5, 10, 20, 2});
        frames(90);
        nlohmann::json s = game_->runner().state();
        for (const char* part : {"screen", "controls", "server"}) ASSERT_TRUE(s.contains(part)) << part;
        for (const char* key : {"server.boardShown", "server.signedIn", "server.outbox", "server.lines",
                                "server.boardWatch", "server.roundInHand", "screen.pixelRatio"})
            EXPECT_TRUE(tu::midend::resolvePath(s, key)) << key;
        EXPECT_TRUE(s["controls"].contains("PopupMenu.Play"));
        EXPECT_TRUE(s["controls"].contains("a front end's own")) << "the front end's own controls, by their labels";
        // Only the screen and server parts are compared between the front ends; the controls are
        // checked by name above. The nested braces make a JSON object, since each inner pair
        // starts with a string.
        nlohmann::json common = {{"screen", s["screen"]}, {"server", s["server"]}};
        // The comparison is used as an index: the desktop's keys go to 0 and the web's to 1.
        keys[front == Front::Web] = keyPaths(common);
        if (front == Front::Web) {
            // In the page's units: half the output pixels, from where the canvas stands in the page.
            const draw::View& v = drawer_.view();
            EXPECT_DOUBLE_EQ(s["screen"]["size"][0].get<double>(), v.width * 0.5);
            EXPECT_DOUBLE_EQ(s["screen"]["origin"][0].get<double>(), 10 + v.originX * 0.5);
            EXPECT_DOUBLE_EQ(s["screen"]["pixelRatio"].get<double>(), 2);
        }
    }
    EXPECT_EQ(keys[0], keys[1]);
}

TEST_F(GameCore, ACardHoldsTheGameOnBothFrontEndsWhileItsOwnClockCountsOn) {
    for (Front front : {Front::Desktop, Front::Web}) {
        SCOPED_TRACE(front == Front::Web ? "web" : "desktop");
        make(front, nullptr);
        frames(60);
        ads().loadInterstitial();
        frames(600);  // the local service's interstitial has loaded
        ASSERT_TRUE(ads().isInterstitialReady());
        ads().showInterstitial();
        // Read after the card is shown but before another frame runs, so a single game tick under
        // the card would break the equality below.
        uint64_t ticks = game_->runner().session().ticks();
        frames(60);
        EXPECT_TRUE(game_->away().away()) << "the card took the screen";
        EXPECT_FALSE(game_->away().focused());
        EXPECT_EQ(game_->away().pauses(), 1);
        EXPECT_EQ(game_->runner().session().ticks(), ticks) << "no game frame runs under the card";
        // Up to 600 more frames are allowed for the countdown. They advance the card's clock but
        // not the session's ticks, and the loop ends as soon as the card can be closed.
        for (int i = 0; i < 60 * 10 && !ads().card().closable; ++i) frames(1);
        ASSERT_TRUE(ads().card().closable) << "the card counted down to its close control";
        ads().close();
        frames(10);
        EXPECT_FALSE(game_->away().away());
        EXPECT_TRUE(game_->away().focused());
        EXPECT_GT(game_->runner().session().ticks(), ticks) << "the game goes on once the card is gone";
    }
}

TEST_F(GameCore, BackDuringAReplayLeavesAWatchedRoundAndClosesTheDesktopsReplayFile) {
    struct Case {
        Front front;
        bool kept;
        BackDo expected;
    };
    // A kept round is left with LeaveReplay on both front ends. A replay passed straight to
    // start() differs: on the desktop Back closes the game, while on the web it still just leaves
    // the replay.
    const Case cases[] = {{Front::Desktop, true, BackDo::LeaveReplay},
                          {Front::Web, true, BackDo::LeaveReplay},
                          {Front::Desktop, false, BackDo::CloseGame},
                          {Front::Web, false, BackDo::LeaveReplay}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.front == Front::Web ? "web" : "desktop") << (c.kept ? ", kept" : ""));
        make(c.front, nullptr);
        frames(30);
        // Back must give another answer before the replay starts; otherwise the match further down
        // would prove nothing about watching.
        EXPECT_NE(backStep(c.front, game_->backScreens()).what, c.expected) << "nothing is watched yet";
        std::istringstream round(
            "call PopupMenu.StartPlay\nwait 1.5\ncall GameplayControl.Pause\nwait 1\n"
            "call PopupPause.GotoMenu\nwait 2\n");
        ASSERT_EQ(game_->runner().run(round), tu::midend::Runner::Ok) << err_.str();
        std::string why;
        std::optional<Replay> r = keptRound(prefs(), kLastRoundKey, why);
        ASSERT_TRUE(r) << why;
        if (c.kept) {
            ASSERT_TRUE(game_->play().watch(std::move(*r), why)) << why;
        } else {
            // A replay handed to start() is watched without counting as a kept one, so
            // watchingKept stays false although watching() is true.
            game_->start(std::move(*r));
        }
        ASSERT_TRUE(game_->watching());
        BackScreens open = game_->backScreens();
        EXPECT_EQ(open.watchingKept, c.kept);
        EXPECT_EQ(backStep(c.front, open).what, c.expected);
        EXPECT_TRUE(backWanted(c.front, open)) << "Back belongs to the replay";
    }
}

TEST_F(GameCore, BackDuringALinesRiseIsHeldOnBothFrontEndsAndPausesTheRoundOnceTheLineIsUp) {
    for (Front front : {Front::Desktop, Front::Web}) {
        SCOPED_TRACE(front == Front::Web ? "web" : "desktop");
        make(front, nullptr);
        BackQueue back(front);
        frames(90);
        std::istringstream play("call PopupMenu.StartPlay\nwait 1.5\n");
        ASSERT_EQ(game_->runner().run(play), tu::midend::Runner::Ok) << err_.str();
        // The moment is found by stepping frames, for at most 60 * 15 = 900 of them, because the
        // press has to arrive while the state is Delay.
        for (int i = 0; i < 60 * 15 && GameManager::state != GameState::Delay; ++i) frames(1);
        ASSERT_EQ(GameManager::state, GameState::Delay) << "the last moments before a line rises";
        back.press();
        int heldFrames = 0;
        for (int i = 0; i < 120 && GameManager::state != GameState::PAUSING; ++i) {
            // deliver() runs before each frame and must return Nothing every time, including the
            // time the press goes through: pausing is done inside the game and leaves the front
            // end nothing to do.
            EXPECT_EQ(back.deliver(drawer_, game_->loop(), game_->backScreens()), BackDo::Nothing);
            // Counted after deliver(), so only frames where the press was still held back are
            // included. A press let through at once would leave this at 0 and fail the check
            // below.
            if (back.pending() > 0) ++heldFrames;
            frames(1);
        }
        EXPECT_EQ(GameManager::state, GameState::PAUSING) << "the round paused once the line was up";
        EXPECT_GT(heldFrames, 0) << "the press waited through the rise";
        EXPECT_EQ(back.pending(), 0);
        EXPECT_TRUE(back.wanted(game_->backScreens())) << "the pause popup is Back's to close";
    }
}

}  // namespace
}  // namespace tu::midend
