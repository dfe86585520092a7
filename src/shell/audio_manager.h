// Sound effects by name and the one music track, with the player's two switches (keys "sound" and "music").
#pragma once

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
    void soundClick();
    void musicClick();
    void PlayMusic();
    void StopMusic();
    void inspect(tu::Inspector& in) override;

private:
    void InitAudioManager();
};
