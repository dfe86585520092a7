// Fade routines: each step moves the alpha from where it is toward the goal with a weight growing by
// one fadeTime's worth per second, so the fade is over within fadeTime of game time. A frame without game
// time (time scale 0) takes no step at all: the weight reached so far would otherwise keep pulling the alpha,
// and a fade must stand still while the game is paused. The popups' curtain.
#include "shell/fade_screen.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

void FadeScreen::Awake() { instance = this; }
void FadeScreen::Start() { fadeScreen = gameObject()->get<tu::Image>(); }
void FadeScreen::OnDestroy() {
    if (instance == this) instance = nullptr;
}

tu::Image* FadeScreen::cover() {
    if (!fadeScreen) fadeScreen = gameObject()->get<tu::Image>();
    return fadeScreen.get();
}

void FadeScreen::setCover(float a) {
    if (tu::Image* img = cover()) img->color.a = a;
}

float FadeScreen::alpha() const {
    auto* img = gameObject()->get<tu::Image>();
    return img ? img->color.a : 0.f;
}

void FadeScreen::fadeinScreen() {
    if (fadeout) tu::StopCoroutine(fadeout);
    fadein = tu::StartCoroutine(this, FadeIn());
}

void FadeScreen::fadeoutScreen(float delay) {
    if (fadein) tu::StopCoroutine(fadein);
    fadeout = tu::StartCoroutine(this, FadeOut(delay));
}

namespace {
// The weight gained in one frame; a fadeTime of 0 or less makes the fade instant instead of dividing by 0.
float stepWeight(float fadeTime) { return fadeTime > 0 ? tu::rt().deltaTime() / fadeTime : 1.f; }
}  // namespace

tu::Routine FadeScreen::FadeIn() {
    co_await tu::EndOfFrame{};
    float t = 0;
    tu::Image* img = cover();
    if (!img) co_return;
    float a = img->color.a;
    while (a < 0.95f) {
        co_await tu::EndOfFrame{};
        if (!(img = cover())) co_return;
        if (tu::rt().deltaTime() <= 0) continue;  // no game time passed: the fade stands where it is
        t += stepWeight(fadeTime);
        a = a + (1 - a) * std::min(t, 1.f);
        img->color.a = a;
    }
    img->color.a = 1;
}

tu::Routine FadeScreen::FadeOut(float delay) {
    co_await tu::EndOfFrame{};
    float t = 0;
    tu::Image* img = cover();
    if (!img) co_return;
    float a = img->color.a;
    co_await tu::WaitSeconds{delay};
    while (a > 0.05f) {
        co_await tu::EndOfFrame{};
        if (!(img = cover())) co_return;
        if (tu::rt().deltaTime() <= 0) continue;
        t += stepWeight(fadeTime);
        a = a * (1 - std::min(t, 1.f));
        img->color.a = a;
    }
    if ((img = cover())) img->color.a = 0;
}

namespace {
// The latest curtain of each popup, by its object's id. A popup hidden by its own switch can be shown again and
// make another choice while the first curtain's cover is still lifting; the first curtain's `after` (taps allowed
// again) must then be left to the second, or the popup would take a second choice under the rising cover.
std::unordered_map<int, uint64_t> latestCurtain;
uint64_t curtainCount = 0;

tu::Routine curtain(tu::Handle<tu::Component> popup, uint64_t number, std::function<void()> behind,
                    std::function<void()> after) {
    int popupId = popup->gameObject()->id();
    if (FadeScreen::instance) FadeScreen::instance->fadeinScreen();
    co_await tu::WaitSeconds{FadeScreen::curtainTime()};
    if (popup && behind) behind();
    if (FadeScreen::instance) FadeScreen::instance->fadeoutScreen();
    co_await tu::WaitSeconds{FadeScreen::curtainTime()};
    if (popup && after && latestCurtain[popupId] == number) after();
}
}  // namespace

void FadeScreen::resetCurtains() {
    latestCurtain.clear();
    curtainCount = 0;
}

bool FadeScreen::startCurtain(tu::Component& popup, bool& canTap, std::function<void()> behind,
                              std::function<void()> after) {
    if (!canTap || !popup.isActiveAndEnabled()) return false;
    canTap = false;
    uint64_t number = ++curtainCount;
    latestCurtain[popup.gameObject()->id()] = number;
    tu::Component* runner = instance && instance->isActiveAndEnabled() ? static_cast<tu::Component*>(instance) : &popup;
    tu::StartCoroutine(runner, curtain(tu::Handle<tu::Component>(&popup), number, std::move(behind), std::move(after)));
    return true;
}

void FadeScreen::inspect(tu::Inspector& in) {
    in.image("fadeScreen", cover());
    in.op("fadeinScreen", [this] { fadeinScreen(); });
    in.op("fadeoutScreen", [this] { fadeoutScreen(0); });
    in.field("fadeTime", fadeTime);
}
