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

// The main scene's parts, each built by its subsystem's scene file and called in creation order by the one
// list in main_scene.cpp: shell, services, game window and board, menu window, the menu's texts and the
// services indicator, popups, fade cover, and last the links between them.
void buildShell(MainSceneParts& parts);              // shell_scene.cpp
void buildServices(MainSceneParts& parts);           // services_scene.cpp
void buildGameWindow(MainSceneParts& parts);         // game_scene.cpp
void buildRoundCues(MainSceneParts& parts);          // cues_scene.cpp
void buildMenuWindow(MainSceneParts& parts);         // menu_scene.cpp
void attachMenuStats(MainSceneParts& parts);         // game_scene.cpp
void buildServicesIndicator(MainSceneParts& parts);  // services_scene.cpp
void buildPopups(MainSceneParts& parts);             // popups_scene.cpp
void buildFade(MainSceneParts& parts);               // shell_scene.cpp
void linkShell(MainSceneParts& parts);               // shell_scene.cpp

// Each object that some controller's field names is laid out in world units; these help the part builders.
tu::Object* uiObject(const char* name, tu::Object* parent, float x, float y, float w, float h, int layer = 0);

void buildMainScene();
// Shared by both scenes (shell_scene.cpp): the audio manager with the game's four sounds and its music, and
// the full-screen fade cover (opaque at start) with its FadeScreen.
tu::Object* buildAudioManager();
tu::Object* buildFadeCover(int layer);

/// The tutorial scene (tutorial_scene.cpp).
void buildTutorialScene();
/// The game's hooks on a session (session_hooks.cpp): its statics reset with each session, and its view of the
/// round. Registered once, by registerScenes().
void registerSessionHooks();
/// The game's one registration list: the session hooks, both scenes and what a round's fresh world takes over.
/// Called before the first session and again before a scene is loaded; safe to call more than once.
void registerScenes();

}  // namespace scenes
