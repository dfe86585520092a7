// SDL_mixer playback of the synthesised clips.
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
    if (open_) {
        // Sound stops before the chunks are freed, and the chunks go before the mixer closes. The
        // samples they point into live in sounds_, which is destroyed only after this body.
        Mix_HaltChannel(-1);
        for (auto& [name, sound] : sounds_)
            if (sound.chunk) Mix_FreeChunk(sound.chunk);
        Mix_CloseAudio();
    }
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
        // Remembered so that the destructor shuts down only a subsystem started here, even when
        // opening the device fails further on.
        ownsAudioSubsystem_ = true;
    }
    // The clips are mono 16-bit; the device may pick another rate or channel count, and the clips are
    // converted to whatever it picked.
    if (Mix_OpenAudioDevice(kPreferredRate, AUDIO_S16SYS, 1, kBufferFrames, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        std::fprintf(stderr, "audio: %s; playing silently\n", Mix_GetError());
        return false;
    }
    if (Mix_QuerySpec(&deviceRate_, &deviceFormat_, &deviceChannels_) == 0) {
        std::fprintf(stderr, "audio: %s; playing silently\n", Mix_GetError());
        // open_ is still false, so the destructor would not close this device.
        Mix_CloseAudio();
        return false;
    }
    Mix_AllocateChannels(kInitialChannels);
    channels_.assign(kInitialChannels, ChannelUse{});
    open_ = true;
    // Synthesising the tune takes tens of milliseconds; doing it now keeps that out of the first frames
    // that play a sound.
    for (const std::string& name : synthClipNames()) chunkFor(name);
    return true;
}

Mix_Chunk* SdlAudio::chunkFor(const std::string& name) {
    auto found = sounds_.find(name);
    if (found != sounds_.end()) return found->second.chunk;
    // The entry is made before anything can fail, so a failure leaves a null chunk behind; the
    // next request finds it and returns without trying or logging again.
    Sound& sound = sounds_[name];
    Clip clip = synthesizeClip(name, deviceRate_);
    if (clip.samples.empty()) {
        std::fprintf(stderr, "audio: no clip named \"%s\"\n", name.c_str());
        return nullptr;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, clip.sampleRate, deviceFormat_,
                          static_cast<Uint8>(deviceChannels_), deviceRate_) < 0) {
        std::fprintf(stderr, "audio: cannot convert \"%s\" (%s)\n", name.c_str(), SDL_GetError());
        return nullptr;
    }
    const size_t bytes = clip.samples.size() * sizeof(int16_t);
    // SDL converts in place and may need len_mult times the input on the way. For 1000 samples and
    // a len_mult of 2, the 2000 bytes of input get a buffer of 4000.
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
        // Cut to the converted length, or the unused tail of the work buffer would be played as
        // sound.
        sound.pcm.resize(static_cast<size_t>(cvt.len_cvt));
    } else {
        sound.pcm.resize(bytes);
    }
    // The chunk keeps this pointer and does not copy the samples, so pcm must not be resized or
    // cleared while the chunk exists.
    sound.chunk = Mix_QuickLoad_RAW(sound.pcm.data(), static_cast<Uint32>(sound.pcm.size()));
    if (!sound.chunk) std::fprintf(stderr, "audio: cannot load \"%s\" (%s)\n", name.c_str(), Mix_GetError());
    return sound.chunk;
}

int SdlAudio::channelFor(int sourceId) {
    auto found = sourceChannel_.find(sourceId);
    if (found != sourceChannel_.end()) return found->second;
    int channel = -1;
    for (size_t i = 0; i < channels_.size() && channel < 0; ++i) {
        int ch = static_cast<int>(i);
        // A channel is free if it was never assigned or its sound has ended; the lowest such
        // number wins.
        if (!channels_[i].taken || !Mix_Playing(ch)) channel = ch;
    }
    if (channel < 0) {
        // With every channel sounding, the first new one is used: 8 busy channels become 16 and
        // the source gets number 8.
        channel = static_cast<int>(channels_.size());
        channels_.resize(channels_.size() * 2);
        Mix_AllocateChannels(static_cast<int>(channels_.size()));
    }
    ChannelUse& use = channels_[static_cast<size_t>(channel)];
    // The previous source must lose its entry, or stopping it later would silence the new owner of
    // the channel.
    if (use.taken) sourceChannel_.erase(use.source);
    use = ChannelUse{true, sourceId};
    sourceChannel_[sourceId] = channel;
    return channel;
}

void SdlAudio::play(const std::string& clip, float volume, bool loop, int sourceId) {
    if (!open_) return;
    Mix_Chunk* chunk = chunkFor(clip);
    if (!chunk) return;
    int channel = channelFor(sourceId);
    Mix_HaltChannel(channel);
    // clamp would let NaN through, so a volume that is not finite counts as silence.
    float level = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    // Set before playback starts, so the clip does not begin at the channel's previous volume.
    // MIX_MAX_VOLUME is 128, so a level of 0.5 gives 64.
    Mix_Volume(channel, static_cast<int>(std::lround(level * MIX_MAX_VOLUME)));
    Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
}

void SdlAudio::stop(int sourceId) {
    if (!open_) return;
    auto found = sourceChannel_.find(sourceId);
    // The source keeps its entry after stopping and gets the same channel again, unless another
    // source has taken it by then.
    if (found != sourceChannel_.end()) Mix_HaltChannel(found->second);
}

bool SdlAudio::playing(int sourceId) const {
    if (!open_) return false;
    auto found = sourceChannel_.find(sourceId);
    return found != sourceChannel_.end() && Mix_Playing(found->second) != 0;
}

}  // namespace tu::desktop
