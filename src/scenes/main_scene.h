// The main scene (index 0), assembled from parts that each subsystem's scene file builds.
//
// Creation order is Awake order: shell (game manager, audio, match timer), services, the gameplay controller with
// the game window, the menu window and popups, and last the fade cover (drawn on top of everything).
// Which window and popups are active at the start: the menu window and the menu popup; the rest inactive.
#pragma once

#include "platform/runtime.h"

namespace scenes {

constexpr int kMainSceneIndex = 0;
constexpr const char* kMainSceneName = "main";
constexpr int kTutorialSceneIndex = 1;
constexpr const char* kTutorialSceneName = "scn_gametutorials";

// Screen extents in world units (portrait 9:16).
constexpr float kScreenHalfW = 3.6f;
constexpr float kScreenHalfH = 6.4f;

struct MainSceneParts {
    tu::Object* windowMenu = nullptr;
    tu::Object* windowGame = nullptr;
    tu::Object* popupPause = nullptr;
    tu::Object* popupLose = nullptr;
    tu::Object* popupWin = nullptr;
    tu::Object* popupContinue = nullptr;
    tu::Object* popupMenu = nullptr;
    tu::Object* fadeCover = nullptr;
};

// Each subsystem's scene file registers its part with a static registration, in creation order:
//   TU_MAIN_SCENE_PART(30, buildGameWindow)
// Orders: shell 10, services 20, game window and board 30, menu window 40, popups 50, fade cover 90, linking 95.
using MainScenePart = void (*)(MainSceneParts&);
bool registerMainScenePart(int order, const char* name, MainScenePart fn);
#define TU_MAIN_SCENE_PART(order, fn) \
    static const bool fn##_registered = ::scenes::registerMainScenePart(order, #fn, fn)

// Each object that some controller's field names is laid out in world units; these help the part builders.
tu::Object* uiObject(const char* name, tu::Object* parent, float x, float y, float w, float h, int layer = 0);

void buildMainScene();
// Shared by both scenes (shell_scene.cpp): the audio manager with the game's four sounds and its music, and
// the full-screen fade cover (opaque at start) with its FadeScreen.
tu::Object* buildAudioManager();
tu::Object* buildFadeCover(int layer);

/// The tutorial scene's builder, registered by tutorial_scene.cpp (null until then).
bool registerTutorialScene(void (*build)());
/// Registers both scenes with the runtime; safe to call more than once.
void registerScenes();

}  // namespace scenes
