// UI widget state and presentation components: what the front ends draw and the headless runner reads.
//
// These hold state only; nothing here draws. Sizes are in world units of the object's position (its centre).
// Sprites are picture indices: 0..20 are the block pictures (tier k shows 2^(k+1), 20 is the star block); named
// icons registered with registerSprite() get indices from 100 up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace tu {

int registerSprite(const std::string& name);  // same name, same index
std::string spriteName(int index);            // "" for block pictures and unknown indices

enum class TextAlign { Left, Center, Right };

class Text : public Component {
public:
    TU_COMPONENT(Text)
    std::string text;
    float size = 0.4f;  // glyph height, world units
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Center;
    bool bold = true;
};

enum class ImageShape { Rect, Round, Circle, Icon };
enum class FillMethod { None, Horizontal, Vertical, Radial };

class Image : public Component {
public:
    TU_COMPONENT(Image)
    int sprite = -1;
    Color color{1, 1, 1, 1};
    float fill = 1;  // 0..1, used with a fill method
    FillMethod fillMethod = FillMethod::None;
    ImageShape shape = ImageShape::Round;
    bool raycastTarget = false;  // a backdrop that swallows clicks on what lies under it
};

class SpriteRenderer : public Component {
public:
    TU_COMPONENT(SpriteRenderer)
    int sprite = -1;
    Color color{1, 1, 1, 1};
};

// A clickable control; onClick is the control bound to it in the scene.
class Button : public Component {
public:
    TU_COMPONENT(Button)
    bool interactable = true;
    std::string binding;  // "Class.Operation" of the bound control, for tools
    std::function<void()> onClick;
    void click() {
        if (interactable && isActiveAndEnabled() && onClick) onClick();
    }
};

class Toggle : public Component {
public:
    TU_COMPONENT(Toggle)
    bool isOn() const { return on_; }
    // Setting a different value fires every listener with the new value.
    void setIsOn(bool v);
    void addListener(std::function<void(bool)> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void click() {
        if (interactable && isActiveAndEnabled()) setIsOn(!on_);
    }
    bool interactable = true;

private:
    bool on_ = false;
    std::vector<std::function<void(bool)>> listeners_;
};

// Animation state machine stand-in: the game fires named triggers; the front end plays the matching animation.
class Animator : public Component {
public:
    TU_COMPONENT(Animator)
    void setTrigger(const std::string& name);
    std::string lastTrigger;
    double lastTriggerTime = -1;  // game time of the last trigger
};

// A particle burst: plays for `duration` game seconds after each activation, then reports its stop.
class ParticleEffect : public Component {
public:
    TU_COMPONENT(ParticleEffect)
    float duration = 0.5f;
    double startedAt = 0;
    bool playing = false;
    Color color{1, 1, 1, 1};
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override { playing = false; }
};

// Triggers fired since the last drain, with the animator that fired them (the runner names them).
std::vector<std::pair<Handle<Animator>, std::string>>& firedTriggers();
// How long a one-shot clip sounds, so AudioSource::isPlaying can answer; the audio layer registers lengths.
void setClipLength(const std::string& clip, double seconds);

// A sound player. Playing goes to the front end's audio backend, if any; one-shot plays are also recorded for the
// runner ("sounds played since the last dump").
class AudioSource : public Component {
public:
    TU_COMPONENT(AudioSource)
    AudioSource();
    AudioSource(const AudioSource& o);
    std::string clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    void play();
    void stop();
    bool isPlaying() const;
    int sourceId() const { return sourceId_; }
    void Awake() override;
    void OnDestroy() override { stop(); }

private:
    int sourceId_ = 0;
    bool playing_ = false;
    double startedAt_ = 0;
};

}  // namespace tu
