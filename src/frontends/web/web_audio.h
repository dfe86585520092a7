// The web game's sound: the runtime's audio back end over Web Audio, playing the game's synthesised clips.
//
// Model. Browsers start sound only after a gesture of the player (glue.js opens the audio context on the
// first touch, click or key). Until then nothing is audible: one-shot sounds asked for are dropped, and the
// looping ones (the music) are remembered per source and start when sound becomes possible. Clips are
// synthesised (platform/synth.h) at the context's sample rate the first time they are needed, so the page
// starts without that work. Each source plays one clip at a time; playing again replaces it.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/runtime.h"

namespace tu::web {

class WebAudio final : public AudioBackend {
public:
    void play(int sourceId, const std::string& clip, float volume, bool loop) override;
    void stop(int sourceId) override;
    /// Once per frame: notices that the page may now play sound and starts the remembered loops.
    void update();

private:
    bool ensureClip(const std::string& clip);

    struct Loop {
        std::string clip;
        float volume;
    };
    int rate_ = 0;                  // the context's sample rate once it runs; 0 before
    std::map<int, Loop> loops_;     // looping sources that play (or will once sound may start)
    std::set<std::string> defined_; // clips handed to the page
};

/// Tells the runtime every clip's length (AudioSource::isPlaying needs it) without making full-rate clips.
void registerClipLengths();

}  // namespace tu::web
