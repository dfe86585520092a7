// Audio: the switches written back to on at every start, what each switch does to the keys, the music and
// PlaySound, the warning for a name no entry has, and the voices a merge, a coin and a star point speak in.
#include <gtest/gtest.h>

#include <functional>

#include "board/board_fixture.h"
#include "screens/scene_fixture.h"
#include "shell/audio_manager.h"

namespace {

// What the front end's mixer would be asked to do.
struct RecordingAudio : tu::AudioBackend {
    struct Call {
        bool play;
        int source;
        std::string clip;
    };
    std::vector<Call> calls;
    void play(int id, const std::string& clip, float, bool) override { calls.push_back({true, id, clip}); }
    void stop(int id) override { calls.push_back({false, id, ""}); }
    std::string lastClip() const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->play) return it->clip;
        return "";
    }
    int plays(const std::string& clip) const {
        int n = 0;
        for (auto& c : calls) n += c.play && c.clip == clip;
        return n;
    }
};

class AudioScene : public testing_scene::MainScene {
protected:
    RecordingAudio mixer;
    void beforeLoad() override {
        // An earlier run left both switches off.
        tu::prefs().setInt("sound", 0);
        tu::prefs().setInt("music", 0);
        tu::rt().audio = &mixer;
    }
    void TearDown() override {
        tu::rt().audio = nullptr;
        GameSceneTest::TearDown();
    }
    AudioManager& am() { return *AudioManager::instance; }
    tu::AudioSource& music() { return *am().myMusic; }
};

TEST_F(AudioScene, EveryStartSwitchesBothOnAndPlaysTheMusic) {
    ASSERT_NE(AudioManager::instance, nullptr);
    EXPECT_EQ(tu::prefs().getInt("sound"), 1);
    EXPECT_EQ(tu::prefs().getInt("music"), 1);
    EXPECT_FALSE(am().soundOff);
    EXPECT_FALSE(am().musicOff);
    EXPECT_TRUE(music().isPlaying());
    // The mixer plays the music on the music source itself, so a later stop reaches it.
    ASSERT_EQ(mixer.plays("music"), 1);
    for (auto& c : mixer.calls)
        if (c.play && c.clip == "music") {
            EXPECT_EQ(c.source, music().sourceId());
        }
    // Every entry the game plays by name has its own source.
    for (const char* name : {"OTHER", "SYNTHESIS", "TROPHY", "DEATH", "LINE", "DANGER", "POWERUP"}) {
        am().PlaySound(name);
        EXPECT_EQ(sounds(), std::vector<std::string>{name});
    }
}

TEST_F(AudioScene, SwitchesWriteTheirKeysAndDecideWhatPlays) {
    struct Case {
        const char* step;
        bool sound;  // which switch is clicked
        int soundKey, musicKey;
        bool effectsPlay, musicPlaying;
        bool musicRestarted;  // the click played the music again from the start
    } cases[] = {
        {"sound off", true, 0, 1, false, true, true},
        {"music off", false, 0, 0, false, false, false},
        {"sound on", true, 1, 0, true, false, false},
        {"music on", false, 1, 1, true, true, true},
        {"sound off with music on", true, 0, 1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        int before = mixer.plays("music");
        if (c.sound)
            am().soundClick();
        else
            am().musicClick();
        EXPECT_EQ(tu::prefs().getInt("sound"), c.soundKey);
        EXPECT_EQ(tu::prefs().getInt("music"), c.musicKey);
        EXPECT_EQ(am().soundOff, c.soundKey == 0);
        EXPECT_EQ(am().musicOff, c.musicKey == 0);
        EXPECT_EQ(music().isPlaying(), c.musicPlaying);
        EXPECT_EQ(mixer.plays("music") - before, c.musicRestarted ? 1 : 0);
        sounds();
        am().PlaySound("OTHER");
        EXPECT_EQ(sounds().size(), c.effectsPlay ? 1u : 0u);
    }
    // Music off reached the mixer as a stop of the music's own source.
    bool stopped = false;
    for (auto& c : mixer.calls) stopped |= !c.play && c.source == music().sourceId();
    EXPECT_TRUE(stopped);
}

TEST_F(AudioScene, AMissingNameWarnsOnlyWhileEffectsAreOn) {
    am().PlaySound("FANFARE");
    auto log = tu::drainLog();
    EXPECT_TRUE(logged(log, "Sound: FANFARE not found!"));
    EXPECT_TRUE(sounds().empty());
    am().soundClick();
    tu::drainLog();
    am().PlaySound("FANFARE");
    EXPECT_FALSE(logged(tu::drainLog(), "Sound: FANFARE not found!"));
}

// A voice is for the one play: the entry's next plain play is its own clip again. A tier with no voice (a star
// pair's, or out of range) plays the plain sound; with effects off nothing reaches the mixer.
TEST_F(AudioScene, AVoiceLastsForOnePlayAndCountsAsItsSound) {
    struct Case {
        const char* what;
        std::function<void(AudioManager&)> play;
        const char* clip;
        const char* sound;
    } cases[] = {
        {"merge into 7", [](AudioManager& a) { a.PlayMerge("SYNTHESIS", 7); }, "SYNTHESIS#7", "SYNTHESIS"},
        {"plain after it", [](AudioManager& a) { a.PlaySound("SYNTHESIS"); }, "SYNTHESIS", "SYNTHESIS"},
        {"dragged merge into 19", [](AudioManager& a) { a.PlayMerge("OTHER", 19); }, "OTHER#19", "OTHER"},
        {"a star pair", [](AudioManager& a) { a.PlayMerge("OTHER", -1); }, "OTHER", "OTHER"},
        {"past the top", [](AudioManager& a) { a.PlayMerge("SYNTHESIS", 31); }, "SYNTHESIS", "SYNTHESIS"},
        {"a coin", [](AudioManager& a) { a.PlaySound("OTHER", "coin"); }, "OTHER#coin", "OTHER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.play(am());
        EXPECT_EQ(mixer.lastClip(), c.clip);
        EXPECT_EQ(sounds(), std::vector<std::string>{c.sound});
    }
    am().soundClick();
    size_t before = mixer.calls.size();
    am().PlayMerge("SYNTHESIS", 7);
    for (size_t i = before; i < mixer.calls.size(); ++i) EXPECT_NE(mixer.calls[i].clip, "SYNTHESIS#7");
    EXPECT_TRUE(sounds().empty());
}

// On the board: a merge speaks in the voice of the tier it made, vertical or dragged, so the sound climbs as the
// board does; a coin collected and a star point each have their own.
class BoardVoices : public board_test::BoardScene {
protected:
    RecordingAudio mixer;
    void beforeLoad() override { tu::rt().audio = &mixer; }
    void TearDown() override {
        tu::rt().audio = nullptr;
        BoardScene::TearDown();
    }
    std::vector<std::string> clipsSince(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < mixer.calls.size(); ++i)
            if (mixer.calls[i].play && !mixer.calls[i].clip.empty() && mixer.calls[i].clip != "music")
                out.push_back(mixer.calls[i].clip);
        return out;
    }
};

TEST_F(BoardVoices, EachMergeSpeaksInTheVoiceOfItsTier) {
    struct Case {
        const char* what;
        int tier;
        bool vertical, coin;
        std::vector<std::string> clips;
    } cases[] = {
        {"vertical 1+1", 1, true, false, {"SYNTHESIS#2"}},
        {"vertical 6+6", 6, true, false, {"SYNTHESIS#7"}},
        {"vertical 17+17", 17, true, false, {"SYNTHESIS#18"}},
        {"dragged 9+9", 9, false, false, {"OTHER#10"}},
        {"vertical 4+4 with a coin", 4, true, true, {"SYNTHESIS#5", "OTHER#coin"}},
        {"vertical star pair", board::kStarId, true, false, {"SYNTHESIS", "OTHER#star"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        emptyRound();
        size_t from = mixer.calls.size();
        place(3, 0, c.tier, c.coin);
        if (c.vertical) {
            place(3, 1, c.tier);
            wait(0.3);
        } else {
            place(3, 3, 12);
            Block* mover = at(3, 3);
            mover->ID(c.tier);
            mover->isMoving = true;
            mover->gameObject()->setPosition({0.5f, -3.0f, 0});
            frame();
        }
        EXPECT_EQ(clipsSince(from), c.clips);
    }
}

// The round's own occasions each play their sound once, when they happen: a line rising (not the round's two
// opening lines), a block at rest in the top row (two at once sound once), a power-up used (from the
// stock, bought, or armed), and the loss. A refused purchase plays no power-up sound.
TEST_F(BoardVoices, EachOccasionOfTheRoundPlaysItsOwnSound) {
    struct Case {
        const char* what;
        std::function<void()> setUp, act;  // the sounds of act are the case's
        std::vector<std::string> clips;
    } cases[] = {
        {"the round's opening",
         [] {},
         [this] {
             startRound();
             wait(0.5);
         },
         {}},
        {"a line rising",
         [this] { emptyRound(); },
         [this] {
             gc->next_button_pressed();
             wait(0.5);
         },
         {"LINE"}},
        {"blocks in the top row",
         [this] { emptyRound(); },
         [this] {
             place(2, 7, 5);
             place(3, 7, 6);  // two at once: one alarm
             wait(1.5);
         },
         {"DANGER"}},
        {"a bomb from the stock",
         [this] {
             emptyRound();
             place(2, 0, 5);
             frame();
         },
         [this] {
             gc->BombCountDecrease();
             wait(0.2);
         },
         {"POWERUP"}},
        {"time bought with coins",
         [this] {
             emptyRound();
             GameManager::dataSave.TimeCount = 0;
             gc->coin = 30;
             frame();
         },
         [this] {
             gc->TimeCountDecrease();
             wait(0.2);
         },
         {"POWERUP"}},
        {"time refused for want of coins",
         [this] {
             emptyRound();
             GameManager::dataSave.TimeCount = 0;
             gc->coin = 10;
             frame();
         },
         [this] {
             gc->TimeCountDecrease();
             wait(0.2);
         },
         {}},
        {"the loss",
         [this] { emptyRound(); },
         [this] {
             place(2, 7, 5);
             gc->next_button_pressed();
             wait(0.5);
         },
         {"DEATH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reload();
        c.setUp();
        size_t from = mixer.calls.size();
        c.act();
        std::vector<std::string> got;
        for (const std::string& clip : clipsSince(from))
            if (clip != "OTHER") got.push_back(clip);  // the controls' own tick
        EXPECT_EQ(got, c.clips);
    }
}

}  // namespace
