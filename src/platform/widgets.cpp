// Widget state behaviour: toggles, animator triggers, particle timing, audio sources, the sprite registry.
#include "platform/widgets.h"

#include <map>

#include "platform/runtime.h"
#include "platform/synth.h"

namespace tu {

namespace {
std::vector<std::string>& spriteNames() {
    static std::vector<std::string> v;
    return v;
}
int nextSourceId = 0;
std::map<std::string, double>& clipLengths() {
    static std::map<std::string, double> m;
    return m;
}
}  // namespace

int registerSprite(const std::string& name) {
    auto& v = spriteNames();
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == name) return int(100 + i);
    v.push_back(name);
    return int(100 + v.size() - 1);
}

std::string spriteName(int index) {
    auto& v = spriteNames();
    if (index < 100 || size_t(index - 100) >= v.size()) return "";
    return v[size_t(index - 100)];
}

void Toggle::setIsOn(bool v) {
    if (v == on_) return;
    on_ = v;
    // Listeners may rebind the toggle; call over a copy.
    auto copy = listeners_;
    for (auto& fn : copy) fn(v);
}

// Animator triggers fired since the runner's last dump, with the animator that fired them.
std::vector<std::pair<Handle<Animator>, std::string>>& firedTriggers() {
    static std::vector<std::pair<Handle<Animator>, std::string>> v;
    return v;
}

void Animator::setTrigger(const std::string& name) {
    lastTrigger = name;
    lastTriggerTime = rt().time();
    firedTriggers().emplace_back(Handle<Animator>(this), name);
}

void ParticleEffect::Awake() { rt().addParticle(this); }

void ParticleEffect::OnEnable() {
    playing = true;
    startedAt = rt().time();
}

// Every source (a copy too) has its own id from construction, so it can play before its object wakes.
AudioSource::AudioSource() : sourceId_(++nextSourceId) {}

AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      volume(o.volume),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      sourceId_(++nextSourceId) {}

void AudioSource::Awake() {
    if (playOnAwake) play();
}

void setClipLength(const std::string& clip, double seconds) { clipLengths()[clip] = seconds; }

void AudioSource::play() {
    playing_ = true;
    startedAt_ = rt().realtime();
    if (!loop) rt().soundsPlayed.push_back(soundOfClip(clip));  // a voiced clip counts as its sound
    if (rt().audio) rt().audio->play(sourceId_, clip, volume, loop);
}

void AudioSource::stop() {
    if (!playing_) return;
    playing_ = false;
    if (rt().audio) rt().audio->stop(sourceId_);
}

bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    auto it = clipLengths().find(clip);
    double len = it == clipLengths().end() ? 0.5 : it->second;
    return rt().realtime() < startedAt_ + len;
}

}  // namespace tu
