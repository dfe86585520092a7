// The shell's part of the main scene: game manager, audio manager with the game's sounds, match timer, the
// fade cover, and the hand-over of windows and popups to the game manager.
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "shell/match_time.h"

namespace scenes {

namespace {
// Scene data: how quick the curtain is (a player should barely notice it) and the sound volumes.
constexpr float kFadeTime = 0.3f;
constexpr float kEffectVolume = 0.75f;
constexpr float kMusicVolume = 0.35f;
}  // namespace

tu::Object* buildAudioManager() {
    tu::Object* audio = tu::rt().createObject("AudioManager");
    tu::Object* music = tu::rt().createObject("Music", audio);
    auto* src = music->add<tu::AudioSource>();
    src->clip = "music";
    src->loop = true;
    src->volume = kMusicVolume;
    auto* am = audio->add<AudioManager>();
    // The four sounds the game plays by name, and the round's cues: a line rising, a block in the top row, a
    // power-up used (platform/synth.h has what each sounds like).
    for (const char* name : {"OTHER", "SYNTHESIS", "TROPHY", "DEATH", "LINE", "DANGER", "POWERUP"}) {
        Sound s;
        s.name = name;
        s.clip = name;
        s.volume = kEffectVolume;
        am->sounds.push_back(s);
    }
    am->myMusic = src;
    return audio;
}

tu::Object* buildFadeCover(int layer) {
    tu::Object* cover = uiObject("FadeScreen", nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, layer);
    auto* img = cover->add<tu::Image>();
    img->shape = tu::ImageShape::Rect;
    img->color = {0.05f, 0.06f, 0.1f, 1};  // opaque at start: the menu lifts the curtain
    cover->add<FadeScreen>()->fadeTime = kFadeTime;
    return cover;
}

void buildShell(MainSceneParts&) {
    tu::rt().createObject("GameManager")->add<GameManager>();
    buildAudioManager();
    tu::rt().createObject("MatchTime")->add<MatchTime>();
}

void buildFade(MainSceneParts& parts) { parts.fadeCover = buildFadeCover(1000); }

void linkShell(MainSceneParts& parts) {
    GameManager* gm = nullptr;
    for (tu::Object* r : tu::rt().roots())
        if (auto* g = r->get<GameManager>()) gm = g;
    if (!gm) return;
    gm->listWindows = {{WindowName::WINDOW_MENU, parts.windowMenu}, {WindowName::WINDOW_GAME, parts.windowGame}};
    auto popup = [](PopupName n, tu::Object* o) { return PopupModule{n, o, nullptr}; };
    gm->listPopups = {popup(PopupName::POPUP_PAUSE, parts.popupPause), popup(PopupName::POPUP_LOSE, parts.popupLose),
                      popup(PopupName::POPUP_WIN, parts.popupWin),
                      popup(PopupName::POPUP_CONTINUE, parts.popupContinue),
                      popup(PopupName::POPUP_MENU, parts.popupMenu)};
    for (tu::Object* r : tu::rt().roots())
        if (auto* a = r->get<AudioManager>()) gm->audioManager = a;
}

}  // namespace scenes
