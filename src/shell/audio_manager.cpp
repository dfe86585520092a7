// Audio manager: one source per sound entry, switches stored under "sound" and "music".
#include "shell/audio_manager.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/synth.h"
#include "shell/round_start.h"

void AudioManager::Awake() {
    instance = this;
    for (auto& s : sounds) {
        auto* src = gameObject()->add<tu::AudioSource>();
        src->volume = s.volume;
        src->clip = s.clip.empty() ? s.name : s.clip;
        src->loop = s.loop;
        src->playOnAwake = false;
        s.source = src;
    }
    // The music source usually sits on a child, which the runtime activates after this object; its Awake gives
    // it its mixer identity, so it must have run before the music starts below, or the mixer would be asked to
    // play on one source and later to stop another.
    if (tu::AudioSource* m = myMusic.get(); m && !m->awoken_) tu::rt().enableComponent(m);
    // Both switches on at each start of the game; a world built at a round's start keeps them as they are.
    if (!FreshRound::began()) {
        tu::prefs().setInt("sound", 1);
        tu::prefs().setInt("music", 1);
    }
    InitAudioManager();
}

void AudioManager::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void AudioManager::InitAudioManager() {
    soundOff = tu::prefs().getInt("sound") != 1;
    if (tu::prefs().getInt("music") == 1) {
        musicOff = false;
        PlayMusic();
    } else {
        musicOff = true;
        StopMusic();
    }
}

void AudioManager::soundClick() {
    bool old = soundOff;
    soundOff = !soundOff;
    tu::prefs().setInt("sound", old ? 1 : 0);
    InitAudioManager();
}

void AudioManager::musicClick() {
    bool old = musicOff;
    musicOff = !musicOff;
    tu::prefs().setInt("music", old ? 1 : 0);
    InitAudioManager();
}

void AudioManager::PlayMusic() {
    if (auto* m = myMusic.get()) {
        m->stop();
        m->play();
    }
}

void AudioManager::StopMusic() {
    if (auto* m = myMusic.get()) m->stop();
}

void AudioManager::PlaySound(const std::string& sound) { PlaySound(sound, ""); }

void AudioManager::PlaySound(const std::string& sound, const std::string& voice) {
    if (soundOff) return;
    for (auto& s : sounds)
        if (s.name == sound) {
            if (auto* src = s.source.get()) {
                src->stop();
                src->clip = tu::voiceClip(s.clip.empty() ? s.name : s.clip, voice);
                src->play();
            }
            return;
        }
    tu::logWarning("Sound: " + sound + " not found!");
}

void AudioManager::PlayMerge(const std::string& sound, int32_t tier) {
    PlaySound(sound, tier >= 0 && tier < tu::kMergeVoices ? std::to_string(tier) : "");
}

void AudioManager::inspect(tu::Inspector& in) {
    in.op("soundClick", [this] { soundClick(); });
    in.op("musicClick", [this] { musicClick(); });
    in.op("PlayMusic", [this] { PlayMusic(); });
    in.op("StopMusic", [this] { StopMusic(); });
    in.field("soundOff", soundOff);
    in.field("musicOff", musicOff);
}
