// Playback of the synthesised clips: SDL's audio device and a mixer of channels over it.
#include "frontends/desktop/sdl_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/synth.h"

namespace tu::desktop {
namespace {

// Converts named clips to the device's own format and starts them on mixer channels. A successful
// open must come first: it learns the rate, format and channel count that chunkFor converts to.
// play then takes the chunk from chunkFor and a channel from channelFor and joins the two.
// sourceChannel_ and channels_ describe the same assignment from both sides, so channelFor changes
// them together.
constexpr int kPreferredRate = 44100;
constexpr int kBufferFrames = 1024;  // about 23 ms at 44.1 kHz: low enough latency for taps
constexpr int kInitialChannels = 8;

}  // namespace

SdlAudio::~SdlAudio() {
    if (device_) SDL_CloseAudioDevice(device_);  // the device's thread stops before the clips go
    if (ownsAudioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::open() {
    if (open_ || triedOpen_) return open_;
    triedOpen_ = true;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "audio: %s; playing silently\n", SDL_GetError());
            return false;
        }
        ownsAudioSubsystem_ = true;
    }
    // The clips are mono 16-bit; the device may pick another rate or channel count, and the clips are
    // converted to whatever it picked.
    SDL_AudioSpec want{}, have{};
    want.freq = kPreferredRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kBufferFrames;
    want.callback = mix;
    want.userdata = this;
    channels_.assign(kInitialChannels, ChannelUse{});
    voices_.assign(kInitialChannels, Voice{});
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (!device_) {
        std::fprintf(stderr, "audio: %s; playing silently\n", SDL_GetError());
        return false;
    }
    deviceRate_ = have.freq;
    deviceFormat_ = have.format;
    deviceChannels_ = have.channels;
    open_ = true;
    // Synthesising the tune takes tens of milliseconds; doing it now keeps that out of the first frames
    // that play a sound.
    for (const std::string& name : synthClipNames()) soundFor(name);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

// The device's thread, with the device's lock held: each sounding channel added at its volume (SDL clamps the
// sum), a looping one from its start again, an ended one silent.
void SDLCALL SdlAudio::mix(void* self, Uint8* out, int len) {
    auto* a = static_cast<SdlAudio*>(self);
    std::memset(out, 0, size_t(len));  // signed 16-bit silence
    for (Voice& v : a->voices_) {
        size_t done = 0;
        while (v.sound && done < size_t(len)) {
            const std::vector<Uint8>& pcm = v.sound->pcm;
            size_t n = std::min(size_t(len) - done, pcm.size() - v.at);
            SDL_MixAudioFormat(out + done, pcm.data() + v.at, a->deviceFormat_, Uint32(n), v.volume);
            done += n;
            v.at += n;
            if (v.at >= pcm.size()) {
                v.at = 0;
                if (!v.loop) v.sound = nullptr;
            }
        }
    }
}

bool SdlAudio::sounding(int channel) const {
    SDL_LockAudioDevice(device_);
    bool on = voices_[size_t(channel)].sound != nullptr;
    SDL_UnlockAudioDevice(device_);
    return on;
}

void SdlAudio::halt(int channel) {
    SDL_LockAudioDevice(device_);
    voices_[size_t(channel)] = Voice{};
    SDL_UnlockAudioDevice(device_);
}

const SdlAudio::Sound* SdlAudio::soundFor(const std::string& name) {
    auto found = sounds_.find(name);
    if (found != sounds_.end()) return found->second.ok ? &found->second : nullptr;
    Sound& sound = sounds_[name];
    Clip clip = synthesizeClip(name, deviceRate_);
    if (clip.samples.empty()) {
        std::fprintf(stderr, "audio: no clip named \"%s\"\n", name.c_str());
        return nullptr;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, clip.sampleRate, deviceFormat_, static_cast<Uint8>(deviceChannels_),
                          deviceRate_) < 0) {
        std::fprintf(stderr, "audio: cannot convert \"%s\" (%s)\n", name.c_str(), SDL_GetError());
        return nullptr;
    }
    const size_t bytes = clip.samples.size() * sizeof(int16_t);
    sound.pcm.resize(bytes * static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::memcpy(sound.pcm.data(), clip.samples.data(), bytes);
    if (cvt.needed) {
        cvt.buf = sound.pcm.data();
        cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&cvt) != 0) {
            std::fprintf(stderr, "audio: cannot convert \"%s\" (%s)\n", name.c_str(), SDL_GetError());
            sound.pcm.clear();
            return nullptr;
        }
        sound.pcm.resize(static_cast<size_t>(cvt.len_cvt));
    } else {
        sound.pcm.resize(bytes);
    }
    // Whole frames only, so that a loop starts again on its first channel.
    const size_t frame = size_t(SDL_AUDIO_BITSIZE(deviceFormat_) / 8) * size_t(std::max(1, deviceChannels_));
    sound.pcm.resize(sound.pcm.size() / frame * frame);
    sound.ok = !sound.pcm.empty();
    if (!sound.ok) std::fprintf(stderr, "audio: cannot load \"%s\" (no samples)\n", name.c_str());
    return sound.ok ? &sound : nullptr;
}

int SdlAudio::channelFor(int sourceId) {
    auto found = sourceChannel_.find(sourceId);
    if (found != sourceChannel_.end()) return found->second;
    int channel = -1;
    for (size_t i = 0; i < channels_.size() && channel < 0; ++i) {
        int ch = static_cast<int>(i);
        if (!channels_[i].taken || !sounding(ch)) channel = ch;
    }
    if (channel < 0) {
        channel = static_cast<int>(channels_.size());
        channels_.resize(channels_.size() * 2);
        SDL_LockAudioDevice(device_);
        voices_.resize(channels_.size());
        SDL_UnlockAudioDevice(device_);
    }
    ChannelUse& use = channels_[static_cast<size_t>(channel)];
    if (use.taken) sourceChannel_.erase(use.source);
    use = ChannelUse{true, sourceId};
    sourceChannel_[sourceId] = channel;
    return channel;
}

void SdlAudio::play(const std::string& clip, float volume, bool loop, int sourceId) {
    if (!open_) return;
    const Sound* sound = soundFor(clip);
    if (!sound) return;
    int channel = channelFor(sourceId);
    float level = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    SDL_LockAudioDevice(device_);
    voices_[size_t(channel)] = Voice{sound, 0, static_cast<int>(std::lround(level * SDL_MIX_MAXVOLUME)), loop};
    SDL_UnlockAudioDevice(device_);
}

void SdlAudio::stop(int sourceId) {
    if (!open_) return;
    auto found = sourceChannel_.find(sourceId);
    if (found != sourceChannel_.end()) halt(found->second);
}

bool SdlAudio::playing(int sourceId) const {
    if (!open_) return false;
    auto found = sourceChannel_.find(sourceId);
    return found != sourceChannel_.end() && sounding(found->second);
}

}  // namespace tu::desktop
