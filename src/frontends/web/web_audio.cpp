// The web game's sound over Web Audio: clips made ahead in idle frames, voices per source, deferred loops.
#include "frontends/web/web_audio.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/synth.h"
#include "platform/widgets.h"

// clang-format off
EM_JS(int, tu_audio_running, (), { return TierupWeb.audioRunning() ? 1 : 0; });
EM_JS(void, tu_audio_define, (const char* name, const int16_t* samples, int count, int rate, int loop), {
    const at = samples >> 1;
    TierupWeb.audioDefine(UTF8ToString(name), HEAP16.subarray(at, at + count), rate, !!loop);
});
EM_JS(void, tu_audio_play, (int source, const char* name, float volume, int loop), {
    TierupWeb.audioPlay(source, UTF8ToString(name), volume, !!loop);
});
EM_JS(void, tu_audio_stop, (int source), { TierupWeb.audioStop(source); });
// clang-format on

namespace tu::web {

WebAudio::WebAudio() : todo_(synthClipNames()) {
    // The short effects first: they are quick, and a tap may want one soon.
    std::stable_partition(todo_.begin(), todo_.end(), [](const std::string& n) { return n != "music"; });
}

bool WebAudio::prepare(std::string clip) {
    if (made_.count(clip)) return true;
    if (unknown_.count(clip)) return false;
    todo_.erase(std::remove(todo_.begin(), todo_.end(), clip), todo_.end());
    Clip c = synthesizeClip(clip, kSampleRate);
    if (c.samples.empty()) {
        unknown_.insert(clip);  // not a clip of ours: nothing to play
        return false;
    }
    setClipLength(clip, double(c.samples.size()) / c.sampleRate);
    tu_audio_define(clip.c_str(), c.samples.data(), int(c.samples.size()), c.sampleRate, c.loop ? 1 : 0);
    made_.insert(clip);
    return true;
}

void WebAudio::play(int sourceId, const std::string& clip, float volume, bool loop) {
    if (loop)
        loops_[sourceId] = {clip, volume};
    else
        loops_.erase(sourceId);
    if (running_ && prepare(clip)) tu_audio_play(sourceId, clip.c_str(), volume, loop ? 1 : 0);
}

void WebAudio::stop(int sourceId) {
    loops_.erase(sourceId);
    if (running_) tu_audio_stop(sourceId);
}

void WebAudio::update(bool idle) {
    if (idle && !todo_.empty()) {
        std::string next = todo_.front();  // a copy: prepare() takes it off the list
        prepare(next);
    }
    if (running_ || !tu_audio_running()) return;
    running_ = true;
    for (const auto& [source, l] : loops_)
        if (prepare(l.clip)) tu_audio_play(source, l.clip.c_str(), l.volume, 1);
}

}  // namespace tu::web
