// The game's own sounds, synthesised as mono 16-bit PCM.
//
// Every clip is computed from a fixed recipe of enveloped tones, so the same name and sample rate always give
// the same samples; nothing is read from disk and no random source is used. Front ends turn clips into
// whatever their audio API plays. Short effects start and end at silence; "music" is written circularly (a
// note still ringing at the end continues at the start), so it repeats without a seam when looped.
//
// A clip name may carry a voice after '#': the sound the game plays by name ("SYNTHESIS", "OTHER") in the
// voice of one occasion. "SYNTHESIS#7" and "OTHER#7" are a merge into tier 7 (the chime pitched to the tier);
// "OTHER#coin" is a coin collected, "OTHER#star" a star point. Whoever counts sounds counts the name before
// the '#' (soundOfClip), so a voiced merge still counts as the sound the game played.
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

constexpr int kMergeVoices = 20;  // merge voices for tiers 0..19

/// The clip called `name` (one of synthClipNames(): "OTHER", "SYNTHESIS", "TROPHY", "DEATH", "LINE", "DANGER",
/// "POWERUP", the voiced names above, "music") at `sampleRate` Hz; another name, or a sample rate outside
/// 8000..192000, gives a clip with no samples.
Clip synthesizeClip(const std::string& name, int sampleRate = 44100);

/// The clip name of `sound` in `voice` ("SYNTHESIS", "7" -> "SYNTHESIS#7"); `sound` itself for no voice.
std::string voiceClip(const std::string& sound, const std::string& voice);

/// The sound a clip name plays: the name up to its voice ("SYNTHESIS#7" -> "SYNTHESIS").
std::string soundOfClip(const std::string& clip);

/// Every name synthesizeClip() knows.
std::vector<std::string> synthClipNames();

}  // namespace tu
