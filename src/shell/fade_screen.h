// The screen curtain: a full-screen cover whose alpha fades in (opaque) or out (transparent) in game time, and
// the one curtain routine the screens switch behind.
#pragma once

#include <functional>

#include "platform/runtime.h"
#include "platform/widgets.h"

class FadeScreen : public tu::Component {
public:
    TU_COMPONENT(FadeScreen)
    FadeScreen() = default;
    FadeScreen(const FadeScreen& o) : tu::Component(o), fadeTime(o.fadeTime) {}
    static inline FadeScreen* instance = nullptr;
    float fadeTime = 0.3f;  // seconds of game time a fade takes at most; scene data

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void fadeinScreen();
    void fadeoutScreen(float delay = 0);
    float alpha() const;
    void inspect(tu::Inspector& in) override;

    /// fadeTime of the scene's fade screen, 0 when the scene has none.
    static float curtainTime() { return instance ? instance->fadeTime : 0.f; }

    /// The curtain between screens: fade in; wait fadeTime (game time); run `behind` (the switch, hidden by the
    /// opaque cover); fade out; wait fadeTime; run `after` (callers allow taps again there). Start it as the
    /// caller's own routine, `tu::StartCoroutine(this, FadeScreen::curtain(...))`, so it ends with the caller:
    /// a caller that hides its own object behind the cover is dropped at the second wait, and its OnDisable
    /// restores what `after` would. A scene without a fade screen switches after a zero wait.
    static tu::Routine curtain(std::function<void()> behind, std::function<void()> after = {});

private:
    tu::Routine FadeIn();
    tu::Routine FadeOut(float delay);
    tu::Image* cover();
    tu::Handle<tu::Image> fadeScreen;
    tu::RoutineHandle fadein, fadeout;
};
