// Sound effects by name and the one music track, with the player's two switches (keys "sound" and "music").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/widgets.h"

struct Sound {
    std::string name;
    std::string clip;
    float volume = 0.75f;
    float volumeVariance = 0.1f;
    float pitch = 1;
    float pitchVariance = 0.1f;
    bool loop = false;
    tu::Handle<tu::AudioSource> source;
};

class AudioManager : public tu::Component {
public:
    TU_COMPONENT(AudioManager)
    static inline AudioManager* instance = nullptr;
    std::vector<Sound> sounds;
    tu::Handle<tu::AudioSource> myMusic;
    bool soundOff = false;
    bool musicOff = false;

    void Awake() override;
    void OnDestroy() override;
    void PlaySound(const std::string& sound);
    /// PlaySound in the voice of one occasion (platform/synth.h): the entry `sound` plays its clip's `voice`
    /// variant, so the same sound can say which tier a merge made or that a coin came.
    void PlaySound(const std::string& sound, const std::string& voice);
    /// A merge's sound in the voice of the tier it made; a tier without a voice (a star pair) plays it plain.
    void PlayMerge(const std::string& sound, int32_t tier);
    void soundClick();
    void musicClick();
    void PlayMusic();
    void StopMusic();
    void inspect(tu::Inspector& in) override;

private:
    void InitAudioManager();
};
