// Audio: the switches written back to on at every start, what each switch does to the keys, the music and
// PlaySound, and the warning for a name no entry has.
#include <gtest/gtest.h>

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
    for (const char* name : {"OTHER", "SYNTHESIS", "TROPHY", "DEATH"}) {
        am().PlaySound(name);
        EXPECT_EQ(sounds(), std::vector<std::string>{name});
    }
}

TEST_F(AudioScene, SwitchesWriteTheirKeysAndDecideWhatPlays) {
    struct Case {
        const char* step;
        bool sound;            // which switch is clicked
        int soundKey, musicKey;
        bool effectsPlay, musicPlaying;
        bool musicRestarted;   // the click played the music again from the start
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

}  // namespace
