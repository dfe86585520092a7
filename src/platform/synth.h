// The game's own sounds, synthesised as mono 16-bit PCM.
//
// Every clip is computed from a fixed recipe of enveloped tones, so the same name and sample rate always give
// the same samples; nothing is read from disk and no random source is used. Front ends turn clips into
// whatever their audio API plays. Short effects start and end at silence; "music" is written circularly (a
// note still ringing at the end continues at the start), so it repeats without a seam when looped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tu {

struct Clip {
    std::vector<int16_t> samples;  // mono, full scale +-32767
    int sampleRate = 0;            // samples per second
    bool loop = false;             // meant to repeat end to start
};

/// The clip called `name` ("OTHER", "SYNTHESIS", "TROPHY", "DEATH", "music") at `sampleRate` Hz; a name not
/// in synthClipNames(), or a sample rate outside 8000..192000, gives a clip with no samples.
Clip synthesizeClip(const std::string& name, int sampleRate = 44100);

/// Every name synthesizeClip() knows.
std::vector<std::string> synthClipNames();

}  // namespace tu
