// The web game's sound: the runtime's audio back end over Web Audio, playing the game's synthesised clips.
//
// Model. Browsers start sound only after a gesture of the player (glue.js opens the audio context on the
// first touch, click or key). Until then nothing is audible: one-shot sounds asked for are dropped, and the
// looping ones (the music) are remembered per source and start when sound becomes possible. Clips are
// synthesised (platform/synth.h) at kSampleRate, one per frame in which the picture stood still, and handed
// to the page, which makes them into audio buffers when sound starts; the browser resamples them to its
// own rate. A clip needed before its turn is made at once. Each source plays one clip at a time; playing
// again replaces it. The clip lengths for AudioSource::isPlaying are registered as clips are made.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace tu::web {

class WebAudio final : public AudioBackend {
public:
    // The recipes' highest partials lie near 4 kHz, well under this rate's 11 kHz limit; a lower rate than
    // the context's keeps the synthesis (the music is the bulk of it) short.
    static constexpr int kSampleRate = 22050;

    WebAudio();
    void play(int sourceId, const std::string& clip, float volume, bool loop) override;
    void stop(int sourceId) override;
    /// Once per frame. `idle`: the picture did not change, so a clip may be made now without a visible stall.
    /// Notices that the page may play sound now and starts the remembered loops.
    void update(bool idle);

private:
    bool prepare(std::string clip);

    struct Loop {
        std::string clip;
        float volume;
    };
    bool running_ = false;           // the page's audio context runs
    std::map<int, Loop> loops_;      // looping sources that play (or will once sound may start)
    std::vector<std::string> todo_;  // clips still to make, in the order they are made
    std::set<std::string> made_;     // clips handed to the page
    std::set<std::string> unknown_;  // names that are no clip of ours
};

}  // namespace tu::web
