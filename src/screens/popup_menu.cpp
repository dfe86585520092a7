// PopupMenu: the menu's start-up routing, round start (with and without the curtain), start-level choice, the
// settings and wheel panels, sound and music switches with their pictures, and the in-game toggles' binding.
#include "screens/popup_menu.h"

#include <string>

#include "board/gameplay_control.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/system.h"
#include "scenes/main_scene.h"
#include "services/ads_manager.h"
#include "services/attribution_manager.h"
#include "services/cloud_services_script.h"
#include "shell/audio_manager.h"
#include "shell/fade_screen.h"
#include "shell/game_manager.h"
#include "shell/round_start.h"

namespace {
constexpr float kTutorialDelay = 1.5f;  // seconds of game time before a first-time player is sent to the tutorial
constexpr float kMenuCurtainDelay = 0.5f;
constexpr int kStartLevelStep = 5;  // start levels 5, 10, 15, ...

// A missing image is skipped, so callers can pass a handle's get() unchecked.
void showPicture(tu::Image* img, int32_t picture) {
    if (img) img->sprite = picture;
}
}  // namespace

void PopupMenu::Awake() { instance = this; }

// The pointer is cleared only while it still names this menu: if another menu's Awake has already
// replaced it, that one must stay reachable.
void PopupMenu::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void PopupMenu::OnDisable() {
    // The round's start hides the menu behind Play's curtain (or at once from StartPlay): the menu is shown
    // again with its taps allowed.
    canTap = true;
}

// The menu's coin counter follows the saved record while the menu shows: the wheel pays coins and its buy
// control takes them with the menu open, and the counter was set only when the scene or a round began.
void PopupMenu::Update() {
    GameplayControl* gc = GameplayControl::instance;
    tu::Text* counter = gc ? gc->MainTotalCoins.get() : nullptr;
    if (!counter) return;
    std::string coins = std::to_string(GameManager::dataSave.totalCoins);  // short: no allocation
    // The text is compared first because this runs every frame, and the counter is written only
    // when the total has changed.
    if (counter->text != coins) counter->text = coins;
}

void PopupMenu::Start() {
    // A world built at a round's start had its opening from showOpened; the start-up's was in the first world.
    if (FreshRound::began()) return;
    // Choice 0 is level 5. With a saved levelMax below 5 the call changes nothing: no mark is set
    // and startFromLevel keeps its value.
    SelectStartFrom(0);
    SoundButtonCheck();
    // While "Tut" reads 0 the menu only waits for the tutorial scene: the return comes before the
    // banner and the fade-out below.
    if (tu::prefs().getInt("Tut") == 0) {
        tu::StartCoroutine(this, MoveToTutorial());
        return;
    }
    if (AdsManager::instance) AdsManager::instance->showBanner();
    if (FadeScreen::instance) FadeScreen::instance->fadeoutScreen(kMenuCurtainDelay);
}

tu::Routine PopupMenu::MoveToTutorial() {
    co_await tu::WaitSeconds{kTutorialDelay};
    tu::rt().loadScene(scenes::kTutorialSceneName);
}

// Turns a button index into its level and takes it only if the player has reached it. Index 2
// gives 5 * 2 + 5 = 15, so a levelMax of 14 leaves the earlier choice in place and 15 accepts it.
void PopupMenu::SelectStartFrom(int id) {
    // Worked out in 64 bits so that a huge index cannot wrap round to a low level and pass the
    // test below.
    int64_t level = int64_t(kStartLevelStep) * id + kStartLevelStep;
    int32_t levelMax = GameManager::dataSave.levelMax;
    tu::logLine("lv la " + std::to_string(level) + "lvMax : " + std::to_string(levelMax));
    if (levelMax < level) return;
    markStartFrom(id, int32_t(level));
}

// Visits every mark, so choosing one also clears the one before. It does not test levelMax;
// SelectStartFrom does that before calling.
void PopupMenu::markStartFrom(int64_t id, int32_t level) {
    for (size_t i = 0; i < listButtonSelectedObjs.size(); ++i)
        if (tu::Object* mark = listButtonSelectedObjs[i].get()) mark->setActive(int64_t(i) == id);
    GameManager::startFromLevel = level;
}

void PopupMenu::showOpened(int32_t startLevel) {
    // The inverse of SelectStartFrom's sum: level 15 gives (15 - 5) / 5 = 2.
    int64_t id = (int64_t(startLevel) - kStartLevelStep) / kStartLevelStep;
    // The division rounds, so the level itself is tested too: 12 would give index 1 and mark the
    // button for 10. With three buttons, level 20 gives index 3 and is refused as well. A refused
    // level leaves the marks and startFromLevel alone.
    bool offered = startLevel >= kStartLevelStep && startLevel % kStartLevelStep == 0 &&
                   id < int64_t(listButtonSelectedObjs.size());
    if (offered) markStartFrom(id, startLevel);
    SoundButtonCheck();
}

// Brings both pictures in line with the audio manager's switches without changing them.
void PopupMenu::SoundButtonCheck() {
    AudioManager* am = AudioManager::instance;
    if (!am) return;
    showPicture(sound.get(), am->soundOff ? soundOff : soundOn);
    showPicture(Music.get(), am->musicOff ? musicOff : musicOn);
}

void PopupMenu::Play() {
    // One choice at a time: a second tap, or one during a settings transition, would start a second round.
    if (!canTap || !isActiveAndEnabled()) return;
    if (AttributionManager::instance) AttributionManager::instance->customEvent("NEW_MATCH");
    if (AdsManager::instance) AdsManager::instance->LoadInterstitialAd();
    // No closing callback is passed here, unlike in switchSettings: taps come back through
    // OnDisable when startRound hides the menu. When defer takes the round, startRound must not
    // run here too, or the round would start twice.
    FadeScreen::startCurtain(*this, canTap, [this] {
        if (!FreshRound::defer(RoundStart::MenuCurtain)) startRound(false);
    });
}

bool PopupMenu::offersDaily() const {
    const tu::Object* d = DailyButton.get();
    return d && d->activeSelf();
}

// Repeats Play's own tests before setting dailyNext. Otherwise a press that Play refused would
// leave the flag set, and a later ordinary round could pick it up.
void PopupMenu::PlayDaily() {
    if (!canTap || !isActiveAndEnabled() || !offersDaily()) return;
    if (CloudServicesScript::instance) CloudServicesScript::instance->dailyNext = true;
    Play();
}

// The direct way in: the same deferral and startRound as Play, but with no curtain, match event or
// interstitial load.
void PopupMenu::StartPlay() {
    if (!canTap) return;  // not while Play's curtain is bringing a round already
    if (!FreshRound::defer(RoundStart::Menu)) startRound(true);
}

void PopupMenu::startRound(bool withLogLine) {
    // Cleared at each start so that a second chance used in the last round does not count against
    // this one.
    secondChanceUsed = false;
    GameManager::HidePopup(PopupName::POPUP_MENU);
    GameManager::OpenWindow(WindowName::WINDOW_GAME);
    if (GameplayControl::instance) GameplayControl::instance->StartNewGame();
    if (withLogLine) tu::logLine("Start play" + std::string(34, '_'));
    rebindToggles();
}

// Runs at each round start. Old listeners go first for two reasons: setIsOn must not reach
// PauseSoundChange or PauseMusicChange while the toggles are only being matched to the settings,
// and a listener left from an earlier round would make one press run soundClick or musicClick
// twice.
void PopupMenu::rebindToggles() {
    tu::Toggle* fx = pauseFXToggle.get();
    tu::Toggle* music = pauseMusicToggle.get();
    if (fx) fx->removeAllListeners();
    if (music) music->removeAllListeners();
    if (AudioManager* am = AudioManager::instance) {
        if (fx) fx->setIsOn(am->soundOff);
        if (music) music->setIsOn(am->musicOff);
    }
    // The listeners hold a handle, not this, and look the menu up at each press, so a toggle that
    // outlives the menu does nothing.
    tu::Handle<PopupMenu> self(this);
    if (fx)
        fx->addListener([self](bool v) {
            if (PopupMenu* m = self.get()) m->PauseSoundChange(v);
        });
    if (music)
        music->addListener([self](bool v) {
            if (PopupMenu* m = self.get()) m->PauseMusicChange(v);
        });
}

// The toggle's value is ignored: a press counts as one click on the menu's own switch. That
// matches the toggle only because rebindToggles sets it from soundOff beforehand.
void PopupMenu::PauseSoundChange(bool) { SoundChange(); }
void PopupMenu::PauseMusicChange(bool) { MusicChange(); }

// The picture is chosen after soundClick, so it shows the switch as the click left it.
void PopupMenu::SoundChange() {
    AudioManager* am = AudioManager::instance;
    if (!am) return;
    am->soundClick();
    showPicture(sound.get(), am->soundOff ? soundOff : soundOn);
}

void PopupMenu::MusicChange() {
    AudioManager* am = AudioManager::instance;
    if (!am) return;
    am->musicClick();
    showPicture(Music.get(), am->musicOff ? musicOff : musicOn);
}

void PopupMenu::WheelClick() {
    if (tu::Object* p = WheelPanel.get()) p->setActive(true);
    if (tu::Object* w = WheelObj.get()) w->setActive(true);
}

void PopupMenu::WheelCancell() {
    if (tu::Object* p = WheelPanel.get()) p->setActive(false);
    if (tu::Object* w = WheelObj.get()) w->setActive(false);
}

void PopupMenu::SettingOpen() { switchSettings(true); }

void PopupMenu::SettingClose() { switchSettings(false); }

// Swaps the main menu and the settings panel under cover, one shown exactly when the other is
// hidden. The last callback allows taps again, since the popup itself is not hidden here and
// OnDisable cannot be relied on for it.
void PopupMenu::switchSettings(bool open) {
    FadeScreen::startCurtain(
        *this, canTap,
        [this, open] {
            if (tu::Object* m = MainMenu.get()) m->setActive(!open);
            if (tu::Object* s = SettingPanel.get()) s->setActive(open);
        },
        [this] { canTap = true; });
}

void PopupMenu::NoAds() {
    if (AudioManager::instance) AudioManager::instance->PlaySound("OTHER");
    tu::Object* n = notiOff.get();
    if (!n) return;
    // Flips the object by whether it is actually visible, not by its own flag alone.
    n->setActive(!n->activeInHierarchy());
}

std::string PopupMenu::storePageUrl() {
    // The identifier is encoded so that no character in it can alter the query.
    return "https://play.google.com/store/apps/details?id=" + tu::urlEncode(tu::System::appIdentifier());
}

void PopupMenu::RateUs() { tu::System::openUrl(storePageUrl()); }

void PopupMenu::JoinLeaderboard() {
    if (CloudServicesScript::instance) CloudServicesScript::instance->joinLeaderboardPressed();
}

// The operations call the same methods as the controls, so their guards hold here too: Play does
// nothing while canTap is false.
void PopupMenu::inspect(tu::Inspector& in) {
    in.object("SettingPanel", SettingPanel.get());
    in.object("MainMenu", MainMenu.get());
    for (size_t i = 0; i < listButtonSelectedObjs.size(); ++i) {
        std::string key = "listButtonSelectedObjs[" + std::to_string(i) + "]";
        in.object(key.c_str(), listButtonSelectedObjs[i].get());
    }
    in.object("WheelPanel", WheelPanel.get());
    in.object("WheelObj", WheelObj.get());
    in.image("sound", sound.get());
    in.image("Music", Music.get());
    in.field("soundOn", soundOn);
    in.field("soundOff", soundOff);
    in.field("musicOn", musicOn);
    in.field("musicOff", musicOff);
    in.field("secondChanceUsed", secondChanceUsed);
    in.object("notiOff", notiOff.get());
    in.object("DailyButton", DailyButton.get());
    in.toggle("pauseFXToggle", pauseFXToggle.get());
    in.toggle("pauseMusicToggle", pauseMusicToggle.get());
    in.field("canTap", canTap);
    in.op("Play", [this] { Play(); });
    in.op("StartPlay", [this] { StartPlay(); });
    in.opInt("SelectStartFrom", [this](int v) { SelectStartFrom(v); });
    in.op("WheelClick", [this] { WheelClick(); });
    in.op("WheelCancell", [this] { WheelCancell(); });
    in.op("SoundChange", [this] { SoundChange(); });
    in.op("MusicChange", [this] { MusicChange(); });
    in.op("SettingOpen", [this] { SettingOpen(); });
    in.op("SettingClose", [this] { SettingClose(); });
    in.op("NoAds", [this] { NoAds(); });
    in.op("RateUs", [this] { RateUs(); });
    in.op("JoinLeaderboard", [this] { JoinLeaderboard(); });
    in.op("PlayDaily", [this] { PlayDaily(); });
    in.opInt("PauseSoundChange", [this](int v) { PauseSoundChange(v != 0); });
    in.opInt("PauseMusicChange", [this](int v) { PauseMusicChange(v != 0); });
    in.op("SoundButtonCheck", [this] { SoundButtonCheck(); });
}
