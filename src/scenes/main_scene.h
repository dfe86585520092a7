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

void buildShell(MainSceneParts& parts);       // game manager, audio manager, match timer (src/scenes/shell_scene.cpp)
void buildServices(MainSceneParts& parts);    // ads, game services, attribution, reminder (services_scene.cpp)
void buildGameWindow(MainSceneParts& parts);  // board, templates, gameplay controller, game window (game_scene.cpp)
void buildMenuWindow(MainSceneParts& parts);  // menu window, menu popup, settings and wheel panels (menu_scene.cpp)
void buildPopups(MainSceneParts& parts);      // pause, lose, continue and win popups (popups_scene.cpp)
void buildFade(MainSceneParts& parts);        // the fade cover with its FadeScreen (shell_scene.cpp)
void linkShell(MainSceneParts& parts);        // hands windows and popups to the game manager (shell_scene.cpp)

void buildMainScene();
void buildTutorialScene();  // (tutorial_scene.cpp)
/// Registers both scenes with the runtime; safe to call more than once.
void registerScenes();

}  // namespace scenes
