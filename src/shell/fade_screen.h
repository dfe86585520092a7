// The screen curtain: a full-screen cover whose alpha fades in (opaque) or out (transparent) in game time.
#pragma once

#include "platform/runtime.h"
#include "platform/widgets.h"

class FadeScreen : public tu::Component {
public:
    TU_COMPONENT(FadeScreen)
    static inline FadeScreen* instance = nullptr;
    float fadeTime = 0.3f;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void fadeinScreen();
    void fadeoutScreen(float delay = 0);
    float alpha() const;
    void inspect(tu::Inspector& in) override;

    /// The callers' curtain: fade in, wait fadeTime, run `behind`, fade out, wait fadeTime. Runs inside the
    /// caller's own routine: `co_await`-free callers use FadeScreen::curtain from their routine body.
    static float curtainTime() { return instance ? instance->fadeTime : 0.f; }

private:
    tu::Routine FadeIn();
    tu::Routine FadeOut(float delay);
    tu::Image* cover();
    tu::Handle<tu::Image> fadeScreen;
    tu::RoutineHandle fadein, fadeout;
};
