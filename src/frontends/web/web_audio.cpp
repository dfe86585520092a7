// The web game's sound over Web Audio: clip synthesis on first use, voices per source, loops after unlock.
#include "frontends/web/web_audio.h"

#include <emscripten.h>

#include "platform/synth.h"
#include "platform/widgets.h"

// clang-format off
EM_JS(int, tu_audio_rate, (), { return TierupWeb.audioRate(); });
EM_JS(void, tu_audio_define, (const char* name, const int16_t* samples, int count, int rate, int loop), {
    TierupWeb.audioDefine(UTF8ToString(name), HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate, !!loop);
});
EM_JS(void, tu_audio_play, (int source, const char* name, float volume, int loop), {
    TierupWeb.audioPlay(source, UTF8ToString(name), volume, !!loop);
});
EM_JS(void, tu_audio_stop, (int source), { TierupWeb.audioStop(source); });
// clang-format on

namespace tu::web {

bool WebAudio::ensureClip(const std::string& clip) {
    if (rate_ <= 0) return false;
    if (defined_.count(clip)) return true;
    Clip c = synthesizeClip(clip, rate_);
    if (c.samples.empty()) return false;  // not a clip of ours: nothing to play
    tu_audio_define(clip.c_str(), c.samples.data(), int(c.samples.size()), c.sampleRate, c.loop ? 1 : 0);
    defined_.insert(clip);
    return true;
}

void WebAudio::play(int sourceId, const std::string& clip, float volume, bool loop) {
    if (loop) loops_[sourceId] = {clip, volume};
    else loops_.erase(sourceId);
    if (ensureClip(clip)) tu_audio_play(sourceId, clip.c_str(), volume, loop ? 1 : 0);
}

void WebAudio::stop(int sourceId) {
    loops_.erase(sourceId);
    if (rate_ > 0) tu_audio_stop(sourceId);
}

void WebAudio::update() {
    if (rate_ > 0) return;
    int rate = tu_audio_rate();
    if (rate <= 0) return;
    // Synthesis takes 8000..192000 Hz; contexts run at 44100 or 48000 in practice.
    rate_ = rate < 8000 ? 8000 : rate > 192000 ? 192000 : rate;
    for (const auto& [source, l] : loops_)
        if (ensureClip(l.clip)) tu_audio_play(source, l.clip.c_str(), l.volume, 1);
}

void registerClipLengths() {
    // Lengths do not depend on the rate; the lowest one makes them quickest.
    for (const std::string& name : synthClipNames()) {
        Clip c = synthesizeClip(name, 8000);
        if (c.sampleRate > 0 && !c.samples.empty()) setClipLength(name, double(c.samples.size()) / c.sampleRate);
    }
}

}  // namespace tu::web
