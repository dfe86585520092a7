// The main menu popup: starts rounds behind the curtain, routes a first-time player to the tutorial, and holds
// the settings panel, the start-level choice, the sound and music switches and the in-game toggles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/widgets.h"

class PopupMenu : public tu::Component {
public:
    TU_COMPONENT(PopupMenu)
    tu::Handle<tu::Object> SettingPanel;
    tu::Handle<tu::Object> MainMenu;
    std::vector<tu::Handle<tu::Object>> listButtonSelectedObjs;  // selection mark of start-level button i
    tu::Handle<tu::Object> WheelPanel;
    tu::Handle<tu::Object> WheelObj;
    tu::Handle<tu::Image> sound;
    tu::Handle<tu::Image> Music;
    int32_t soundOn = -1, soundOff = -1, musicOn = -1, musicOff = -1;  // picture indices (tu::registerSprite)
    bool secondChanceUsed = false;                                     // read and set by the round flow's Lose
    tu::Handle<tu::Object> notiOff;
    tu::Handle<tu::Object> DailyButton;       // shown only on a game with a shared board, which has a daily round
    tu::Handle<tu::Toggle> pauseFXToggle;     // on = sound effects muted
    tu::Handle<tu::Toggle> pauseMusicToggle;  // on = music muted
    static inline PopupMenu* instance = nullptr;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    void Play();
    void PlayDaily();  // the menu's daily control: Play, with the day's shared round (none without DailyButton)
    /// The menu shows its daily control: the game has a shared board.
    bool offersDaily() const;
    void StartPlay();
    void SelectStartFrom(int id);
    void WheelClick();
    void WheelCancell();
    void SoundChange();
    void MusicChange();
    void SettingOpen();
    void SettingClose();
    void NoAds();
    void RateUs();
    void JoinLeaderboard();
    void PauseSoundChange(bool value);
    void PauseMusicChange(bool value);
    void SoundButtonCheck();
    /// The round's start behind the menu: the menu hidden, the game window shown, a new round dealt.
    void startRound(bool logLine);
    /// What the menu's opening shows, in a world built at a round's start: the start level chosen before it (when it
    /// is one of the menu's choices) and the sound switches' pictures.
    void showOpened(int32_t startLevel);

    bool tapAllowed() const { return canTap; }
    void inspect(tu::Inspector& in) override;

    /// The store page RateUs opens: the listing of this application's identifier.
    static std::string storePageUrl();

private:
    tu::Routine MoveToTutorial();
    void switchSettings(bool open);  // the settings panel in or out behind the curtain
    void rebindToggles();
    void markStartFrom(int64_t id, int32_t level);  // the choice's mark shown, the level taken
    bool canTap = true;
};
