// The desktop game's mixer on SDL's dummy audio device: sources sound at once on channels of their own, more
// sources than the first channels grow the mixer, a clip that does not loop ends by itself, and stop silences.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "frontends/desktop/sdl_audio.h"
#include "platform/synth.h"

namespace {

// The shortest clip that is not meant to loop.
std::string shortestClip() {
    std::string best;
    size_t shortest = SIZE_MAX;
    for (const std::string& name : tu::synthClipNames()) {
        tu::Clip clip = tu::synthesizeClip(name);
        if (!clip.loop && clip.samples.size() < shortest) shortest = clip.samples.size(), best = name;
    }
    return best;
}

class SdlAudioTest : public testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(audio_.open()) << "the dummy device opens";
        once_ = shortestClip();
        ASSERT_FALSE(once_.empty());
    }
    // Waits for the device's thread to have played past `source`'s clip; the deadline only ends a hung run.
    bool endsBy(int source) {
        for (int i = 0; i < 2000 && audio_.playing(source); ++i) SDL_Delay(5);
        return !audio_.playing(source);
    }
    tu::desktop::SdlAudio audio_;
    std::string once_;  // a clip that does not loop
};

TEST_F(SdlAudioTest, SourcesSoundTogetherAndAClipThatDoesNotLoopEndsByItself) {
    // More sources than the mixer starts with: every one keeps its own channel.
    const int kSources = 20;
    for (int s = 1; s <= kSources; ++s) audio_.play(once_, 0.5f, true, s);
    for (int s = 1; s <= kSources; ++s) EXPECT_TRUE(audio_.playing(s)) << "source " << s;
    audio_.stop(3);
    EXPECT_FALSE(audio_.playing(3));
    EXPECT_TRUE(audio_.playing(4)) << "stopping one source leaves the others";
    for (int s = 1; s <= kSources; ++s) audio_.stop(s);

    audio_.play(once_, 1.f, false, 7);
    EXPECT_TRUE(audio_.playing(7));
    EXPECT_TRUE(endsBy(7)) << once_ << " ends once played";
}

TEST_F(SdlAudioTest, AnUnknownClipPlaysNothingAndTheSourceStaysFree) {
    audio_.play("no such clip", 1.f, false, 1);
    EXPECT_FALSE(audio_.playing(1));
    audio_.play(once_, 1.f, true, 1);
    EXPECT_TRUE(audio_.playing(1));
}

}  // namespace
