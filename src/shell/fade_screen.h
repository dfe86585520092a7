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
    /// The cover's alpha set at once (a world built at a round's start: under the curtain that brought it, or none).
    void setCover(float alpha);
    void inspect(tu::Inspector& in) override;

    /// fadeTime of the scene's fade screen, 0 when the scene has none.
    static float curtainTime() { return instance ? instance->fadeTime : 0.f; }

    /// A popup's choice behind the curtain: fade in; wait fadeTime (game time); run `behind` (the switch, hidden
    /// by the opaque cover); fade out; wait fadeTime; run `after` (callers set `canTap` again there). Refused
    /// (false) while the popup's `canTap` is false or the popup is not shown; otherwise `canTap` is false from
    /// here on, so a popup whose every control tests `canTap` acts on one choice at a time. The routine runs on
    /// the fade screen, not on the popup: a popup hidden meanwhile (by its own switch or in any other way) cannot
    /// drop it halfway and leave the cover up over a running round. `behind` and `after` are skipped once the
    /// popup is destroyed, and `after` also when the popup started a newer curtain meanwhile (shown again by then,
    /// its taps come back with the newer curtain's end). A scene without a fade screen switches after a zero wait,
    /// on the popup itself.
    static bool startCurtain(tu::Component& popup, bool& canTap, std::function<void()> behind,
                             std::function<void()> after = {});
    /// Forgets every popup's latest curtain (a new world's popups have had none).
    static void resetCurtains();

private:
    tu::Routine FadeIn();
    tu::Routine FadeOut(float delay);
    tu::Image* cover();
    tu::Handle<tu::Image> fadeScreen;
    tu::RoutineHandle fadein, fadeout;
};
