// Plays the synthesised clips on SDL's audio device through a small mixer of its own, one channel per sound
// source (the clips are raw samples: nothing of a mixing library's decoders is needed).
//
// Every clip is synthesised at the device's rate when the device opens, converted to the device's format
// and kept for the rest of the run. A source id names one mixer channel for as long as it keeps
// playing: sounds of different sources mix, and playing on a source that is still sounding restarts it. A
// channel whose sound has ended goes to the next source that needs one, so the channel count follows the
// number of sounds heard at once, not the number of sources ever seen. Without an audio device open() logs
// one line and fails, and from then on every call does nothing, so the game runs silent instead of failing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tu::desktop {

class SdlAudio {
public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// Opens the default output device (starting SDL's audio subsystem if needed). False, after one line on
    /// stderr, when there is none; calling it again after a failure does not retry or log again.
    bool open();
    bool isOpen() const { return open_; }

    /// Plays clip `clip` on source `sourceId` at `volume` (0..1), repeating while `loop`. Unknown clip names
    /// are logged once and ignored.
    void play(const std::string& clip, float volume, bool loop, int sourceId);
    void stop(int sourceId);
    bool playing(int sourceId) const;

private:
    struct Sound {
        std::vector<Uint8> pcm;  // device-format samples, never changed once made
        bool ok = false;         // false for a name the synthesiser does not know
    };
    struct ChannelUse {
        bool taken = false;
        int source = 0;
    };
    // What a channel is playing; read by the device's thread, changed only under the device's lock.
    struct Voice {
        const Sound* sound = nullptr;  // null: silent
        size_t at = 0;                 // next byte of sound->pcm
        int volume = 0;                // 0..SDL_MIX_MAXVOLUME
        bool loop = false;
    };

    const Sound* soundFor(const std::string& name);
    int channelFor(int sourceId);
    bool sounding(int channel) const;
    void halt(int channel);
    static void SDLCALL mix(void* self, Uint8* out, int len);

    SDL_AudioDeviceID device_ = 0;
    std::vector<Voice> voices_;  // index = channel
    bool open_ = false;
    bool triedOpen_ = false;
    bool ownsAudioSubsystem_ = false;
    int deviceRate_ = 0, deviceChannels_ = 0;
    Uint16 deviceFormat_ = 0;
    std::unordered_map<std::string, Sound> sounds_;  // its elements stay where they are as it grows
    std::unordered_map<int, int> sourceChannel_;     // source id -> channel
    std::vector<ChannelUse> channels_;               // index = channel
};

}  // namespace tu::desktop
