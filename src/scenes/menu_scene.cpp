// The menu's part of the main scene: the menu window, and the menu popup with its main panel, start-level
// buttons, settings panel and the daily wheel (panel, wheel with eight sectors, needle, waiting panel).
//
// Layout in world units on the portrait screen (x -3.6..3.6, y -6.4..6.4). The band above y 4.8 belongs to the
// board's menu texts (best score, total coins) and the band below y -5.6 to the ad banner.
#include <cmath>
#include <string>

#include "platform/physics.h"
#include "platform/services.h"
#include "platform/widgets.h"
#include "scenes/main_scene.h"
#include "screens/my_daily_reward.h"
#include "screens/popup_menu.h"
#include "screens/ui_build.h"
#include "shell/game_manager.h"
#include "shell/object_false.h"

namespace scenes {

namespace {
using namespace ui;

// Scene data of the menu.
constexpr int kStartLevelButtons = 3;  // start from 5, 10, 15: the highest block ID a round can reach is 19
constexpr int kSpinPrice = 50;         // coins the buy control takes
constexpr float kWheelY = 1.0f;
constexpr float kWheelRadius = 2.3f;
constexpr float kNeedleRadius = 1.75f;  // where the needle's trigger reads the wheel, from its centre

struct Sector {
    const char* name;
    const char* caption;
};
// Clockwise from the top at rest. A sector's name is its prize ("Sector_<amount>_<what>", read by
// MyDailyReward::CreditPrize when the needle stops on it). No star sector: the saved star stock is reset at
// every load, so a star won here would be gone when the next round starts.
constexpr Sector kSectors[] = {
    {"Sector_100_Coins", "100"}, {"Sector_1_Bomb", "BOMB"}, {"Sector_25_Coins", "25"}, {"Sector_1_Time", "TIME"},
    {"Sector_50_Coins", "50"},   {"Sector_75_Coins", "75"}, {"Sector_10_Coins", "10"}, {"Sector_1_Scessors", "CUT"},
};
constexpr int kSectorCount = int(sizeof kSectors / sizeof kSectors[0]);
const tu::Color kSectorColors[2] = {{0.93f, 0.36f, 0.33f, 1}, {0.99f, 0.80f, 0.26f, 1}};

// The start-level buttons' locks: a level above the saved highest tier shows a lock and what opens it. Read
// each frame the menu shows, since a round may have raised the highest tier since the last look.
class StartLevelLocks : public tu::Component {
public:
    TU_COMPONENT(StartLevelLocks)
    struct Lock {
        int32_t level = 0;
        tu::Handle<tu::Object> icon, hint;
        tu::Handle<tu::Image> face;
    };
    std::vector<Lock> locks;
    void Update() override {
        for (Lock& l : locks) {
            bool locked = GameManager::dataSave.levelMax < l.level;
            if (tu::Object* o = l.icon.get()) o->setActive(locked);
            if (tu::Object* o = l.hint.get()) o->setActive(locked);
            if (tu::Image* f = l.face.get()) f->color = locked ? kMuted : kSecondary;
        }
    }
};

// Binds a button to an operation of the menu (found through its handle, so a destroyed menu does nothing).
template <class F>
std::function<void()> onMenu(PopupMenu* menu, F f) {
    tu::Handle<PopupMenu> h(menu);
    return [h, f] {
        if (PopupMenu* m = h.get()) f(*m);
    };
}

void buildMainPanel(PopupMenu* menu, tu::Object* popup) {
    tu::Object* main = uiObject("MainMenu", popup, 0, 0, 2 * kScreenHalfW, 9.6f, 1);
    menu->MainMenu = main;
    label("Title", main, 0, 3.9f, 6.0f, 1.0f, "TIERUP", 0.9f, kPrimary);
    label("Tagline", main, 0, 3.15f, 7.0f, 0.5f, "merge equal numbers, keep the top free", 0.24f, kTextDim);

    // Beside Play, the pair centred: the day's round, the same for every player, on the shared board's daily
    // board. A game with no shared board has no such round: Play stands alone in the middle.
    const bool daily = tu::gameServices().hasSharedBoard();
    constexpr float kPlayW = 3.6f, kDailyW = 1.5f, kGap = 0.3f;
    const float left = -(kPlayW + kGap + kDailyW) / 2;
    button("PlayButton", main, daily ? left + kPlayW / 2 : 0, 1.9f, kPlayW, 1.2f, "PLAY", kPrimary, "PopupMenu.Play",
           onMenu(menu, [](PopupMenu& m) { m.Play(); }));
    tu::Button* dailyButton = button("DailyButton", main, -left - kDailyW / 2, 1.9f, kDailyW, 1.2f, "DAILY", kSecondary,
                                     "PopupMenu.PlayDaily", onMenu(menu, [](PopupMenu& m) { m.PlayDaily(); }));
    menu->DailyButton = dailyButton->gameObject();
    dailyButton->gameObject()->setActive(daily);

    label("StartFromLabel", main, 0, 0.75f, 6.0f, 0.5f, "START FROM", 0.3f, kTextDim);
    auto* locks = main->add<StartLevelLocks>();
    const int lockPicture = tu::registerSprite("lock");
    for (int i = 0; i < kStartLevelButtons; ++i) {
        float x = (i - (kStartLevelButtons - 1) / 2.0f) * 2.0f;
        int level = 5 * i + 5;
        std::string name = "StartLevel" + std::to_string(level);
        // The selection mark: a rim around the chosen button (drawn under it), shown by SelectStartFrom.
        std::string markName = name + "Selected";
        tu::Object* mark = panel(markName.c_str(), main, x, -0.2f, 1.8f, 1.15f, kPrimary, tu::ImageShape::Round, 0);
        mark->setActive(false);
        menu->listButtonSelectedObjs.push_back(mark);
        tu::Button* b = button(name.c_str(), main, x, -0.2f, 1.6f, 0.95f, std::to_string(level), kSecondary,
                               "PopupMenu.SelectStartFrom", onMenu(menu, [i](PopupMenu& m) { m.SelectStartFrom(i); }));
        tu::Object* icon = panel((name + "Lock").c_str(), b->gameObject(), x + 0.55f, -0.2f + 0.3f, 0.42f, 0.42f, kText,
                                 tu::ImageShape::Icon, 2);
        icon->get<tu::Image>()->sprite = lockPicture;
        // Saved levelMax is a tier; a player knows it by the number on its tile (tier k shows 2^(k+1)).
        std::string tile = level + 1 < 10 ? std::to_string(1 << (level + 1)) : std::to_string(1 << (level - 9)) + "K";
        tu::Text* hint =
            label((name + "LockHint").c_str(), main, x, -0.95f, 1.9f, 0.36f, "reach " + tile, 0.26f, kTextDim);
        locks->locks.push_back({level, icon, hint->gameObject(), b->gameObject()->get<tu::Image>()});
    }

    tu::Button* settings = button("SettingOpenButton", main, -2.2f, -2.0f, 1.3f, 1.3f, "", kMuted,
                                  "PopupMenu.SettingOpen", onMenu(menu, [](PopupMenu& m) { m.SettingOpen(); }));
    settings->gameObject()->get<tu::Image>()->sprite = tu::registerSprite("settings");
    label("SettingsCaption", main, -2.2f, -2.95f, 2.35f, 0.4f, "SETTINGS", 0.26f, kTextDim);

    tu::Button* wheel = button("WheelButton", main, 0, -2.0f, 1.3f, 1.3f, "", kPrimary, "PopupMenu.WheelClick",
                               onMenu(menu, [](PopupMenu& m) { m.WheelClick(); }));
    wheel->gameObject()->get<tu::Image>()->sprite = tu::registerSprite("wheel");
    label("WheelCaption", main, 0, -2.95f, 2.35f, 0.4f, "DAILY SPIN", 0.26f, kTextDim);

    tu::Button* board = button("JoinLeaderboardButton", main, 2.2f, -2.0f, 1.3f, 1.3f, "", kSecondary,
                               "PopupMenu.JoinLeaderboard", onMenu(menu, [](PopupMenu& m) {
                                   m.JoinLeaderboard();
                                   // The control also opens the package's own board (the controllers never do).
                                   tu::gameServices().showLeaderboard();
                               }));
    board->gameObject()->get<tu::Image>()->sprite = tu::registerSprite("leaderboard");
    label("LeaderboardCaption", main, 2.2f, -2.95f, 2.35f, 0.4f, "LEADERBOARD", 0.26f, kTextDim);
}

void buildSettingPanel(PopupMenu* menu, tu::Object* popup) {
    tu::Object* settings = panel("SettingPanel", popup, 0, -0.2f, 6.4f, 8.6f, kPanel, tu::ImageShape::Round, 2);
    settings->get<tu::Image>()->raycastTarget = true;
    menu->SettingPanel = settings;
    label("SettingsTitle", settings, 0, 3.4f, 5.0f, 0.8f, "SETTINGS", 0.6f);
    button("SettingCloseButton", settings, 2.6f, 3.5f, 0.9f, 0.9f, "X", kMuted, "PopupMenu.SettingClose",
           onMenu(menu, [](PopupMenu& m) { m.SettingClose(); }));

    tu::Button* snd = button("SoundButton", settings, -1.3f, 1.7f, 1.6f, 1.6f, "", kSecondary, "PopupMenu.SoundChange",
                             onMenu(menu, [](PopupMenu& m) { m.SoundChange(); }));
    snd->gameObject()->get<tu::Image>()->shape = tu::ImageShape::Icon;
    menu->sound = snd->gameObject()->get<tu::Image>();
    label("SoundCaption", settings, -1.3f, 0.6f, 2.0f, 0.4f, "SOUND", 0.26f, kTextDim);

    tu::Button* mus = button("MusicButton", settings, 1.3f, 1.7f, 1.6f, 1.6f, "", kSecondary, "PopupMenu.MusicChange",
                             onMenu(menu, [](PopupMenu& m) { m.MusicChange(); }));
    mus->gameObject()->get<tu::Image>()->shape = tu::ImageShape::Icon;
    menu->Music = mus->gameObject()->get<tu::Image>();
    label("MusicCaption", settings, 1.3f, 0.6f, 2.0f, 0.4f, "MUSIC", 0.26f, kTextDim);

    menu->soundOn = tu::registerSprite("soundOn");
    menu->soundOff = tu::registerSprite("soundOff");
    menu->musicOn = tu::registerSprite("musicOn");
    menu->musicOff = tu::registerSprite("musicOff");
    menu->sound->sprite = menu->soundOn;
    menu->Music->sprite = menu->musicOn;

    button("NoAdsButton", settings, 0, -0.6f, 3.8f, 0.9f, "NO ADS", kPrimary, "PopupMenu.NoAds",
           onMenu(menu, [](PopupMenu& m) { m.NoAds(); }));
    tu::Text* noti = label("notiOff", settings, 0, -1.35f, 5.0f, 0.45f, "Ad-free play is coming soon", 0.24f, kTextDim);
    menu->notiOff = noti->gameObject();
    noti->gameObject()->setActive(false);

    // A note that the store page opened (in the browser, on a desktop), shown for a while after each tap.
    tu::Text* opened = label("RateUsOpened", settings, 0, -3.3f, 5.6f, 0.45f, "The store page opened in your browser",
                             0.22f, kTextDim);
    opened->gameObject()->add<ObjectFalse>()->life = 3;
    opened->gameObject()->setActive(false);
    button("RateUsButton", settings, 0, -2.4f, 3.8f, 0.9f, "RATE US", kSecondary, "PopupMenu.RateUs",
           [m = tu::Handle<PopupMenu>(menu), note = tu::Handle<tu::Object>(opened->gameObject())] {
               if (PopupMenu* p = m.get()) p->RateUs();
               if (tu::Object* o = note.get()) {
                   o->setActive(false);  // shown again: its time starts over
                   o->setActive(true);
               }
           });
    settings->setActive(false);
}

void buildWheelPanel(PopupMenu* menu, tu::Object* popup) {
    tu::Object* panelObj = uiObject("WheelPanel", popup, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, 5);
    menu->WheelPanel = panelObj;
    // Opaque: the menu's title and buttons lie under the wheel's, and would read through any see-through ground.
    backdrop(panelObj, 0)->get<tu::Image>()->color = {0.06f, 0.07f, 0.12f, 1};
    label("WheelTitle", panelObj, 0, 4.25f, 5.0f, 0.8f, "DAILY SPIN", 0.6f, kPrimary);
    button("WheelCancellButton", panelObj, 2.9f, 4.25f, 0.9f, 0.9f, "X", kMuted, "PopupMenu.WheelCancell",
           onMenu(menu, [](PopupMenu& m) { m.WheelCancell(); }));

    // The wheel turns about its centre; its sectors are children, each drawn as a pie slice from the centre
    // to the rim with its caption half-way out, and each carrying a trigger box wide enough at the needle's
    // radius that the needle always lies on at least one of them.
    tu::Object* wheel = panel("WheelObj", panelObj, 0, kWheelY, 2 * kWheelRadius + 0.16f, 2 * kWheelRadius + 0.16f,
                              {0.96f, 0.95f, 0.9f, 1}, tu::ImageShape::Circle, 1);
    menu->WheelObj = wheel;
    auto* spinner = wheel->add<Spinner>();
    const float step = 360.0f / kSectorCount;
    // The sectors' places and trigger widths decide which sector the needle reads, so they come from our own
    // sine and cosine, not the C library's (whose last bit may differ between the desktop and web builds).
    float halfSin, halfCos;
    tu::sinCosDegrees(step / 2, halfSin, halfCos);
    const float sectorWidth = 2 * kNeedleRadius * (halfSin / halfCos);
    const float pieWidth = 2 * kWheelRadius * (halfSin / halfCos);
    const int sectorPicture = tu::registerSprite("sector");
    for (int i = 0; i < kSectorCount; ++i) {
        float angle = -step * i;  // clockwise from the top
        float sn, cs;
        tu::sinCosDegrees(90 + angle, sn, cs);
        float mid = kWheelRadius / 2;
        float x = mid * cs, y = kWheelY + mid * sn;
        tu::Object* s =
            panel(kSectors[i].name, wheel, x, y, pieWidth, kWheelRadius, kSectorColors[i % 2], tu::ImageShape::Icon, 1);
        s->get<tu::Image>()->sprite = sectorPicture;
        s->setLocalEuler({0, 0, angle});
        tu::Object* caption = tu::rt().createObject(std::string(kSectors[i].name) + "Caption", s);
        caption->setPosition({(mid + 0.35f) * cs, kWheelY + (mid + 0.35f) * sn, 0});
        caption->width = 1.1f;
        caption->height = 0.5f;
        auto* t = caption->add<tu::Text>();
        t->text = kSectors[i].caption;
        t->size = 0.34f;
        t->bold = true;
        t->color = {0.1f, 0.1f, 0.15f, 1};
        // The trigger reaches from near the centre past the needle's radius.
        auto* box = s->add<tu::BoxShape>();
        box->size = {sectorWidth, kWheelRadius};
    }
    // The hub is round, so it need not turn: it stays out of the wheel, whose children are its sectors alone.
    panel("WheelHub", panelObj, 0, kWheelY, 0.55f, 0.55f, {0.96f, 0.95f, 0.9f, 1}, tu::ImageShape::Circle, 2);

    // The needle's trigger reads the wheel inside the rim; what the player sees is the pointer above the rim,
    // clear of the captions.
    tu::Object* needle = uiObject("Needle", panelObj, 0, kWheelY + kNeedleRadius, 0.22f, 0.6f, 3);
    needle->add<tu::BoxShape>()->size = {0.16f, 0.5f};
    auto* needleComp = needle->add<Needle>();
    needleComp->_spinner = spinner;
    tu::Object* pointer =
        panel("WheelPointer", panelObj, 0, kWheelY + kWheelRadius + 0.3f, 0.6f, 0.6f, kText, tu::ImageShape::Icon, 3);
    pointer->get<tu::Image>()->sprite = tu::registerSprite("pointer");

    button("SpinButton", panelObj, 0, -2.1f, 2.8f, 1.0f, "SPIN", kPrimary, "Spinner.StartSpin",
           [h = tu::Handle<Spinner>(spinner)] {
               if (Spinner* s = h.get()) s->StartSpin();
           });

    // The waiting panel covers the wheel and the spin control while the wheel is locked; it is opaque, so
    // the countdown reads on a plain ground.
    tu::Object* buy =
        panel("BuySpinObject", panelObj, 0, 0.2f, 6.6f, 7.2f, {0.12f, 0.13f, 0.21f, 1}, tu::ImageShape::Round, 4);
    buy->get<tu::Image>()->raycastTarget = true;
    label("NextSpinLabel", buy, 0, 1.9f, 5.0f, 0.5f, "NEXT FREE SPIN IN", 0.32f, kTextDim);
    tu::Text* timer = label("TimerTxt", buy, 0, 1.0f, 5.0f, 0.9f, "", 0.75f);
    label("BuyLabel", buy, 0, -0.3f, 5.0f, 0.5f, "or spin now for coins", 0.28f, kTextDim);
    auto* reward = panelObj->add<MyDailyReward>();
    button("BuyButton", buy, 0, -1.3f, 3.8f, 1.0f, "SPIN  " + std::to_string(kSpinPrice) + " COINS", kPrimary,
           "MyDailyReward.BuyButtonClick", [h = tu::Handle<MyDailyReward>(reward)] {
               MyDailyReward* r = h.get();
               // The spin in flight is the one the player has: a second is neither sold nor set up over it.
               if (!r || r->spinInFlight()) return;
               int32_t before = GameManager::dataSave.totalCoins;
               r->BuyButtonClick(kSpinPrice);
               if (GameManager::dataSave.totalCoins < before) r->UnlockSpin();  // paid: one more spin
           });
    reward->BuySpinObject = buy;
    reward->TimerTxt = timer;
    reward->wheel = spinner;
    reward->needle = needleComp;

    // What the spin paid, over the waiting panel until it is dismissed or the wheel is closed.
    tu::Object* won = panel("WonPanel", panelObj, 0, 0.2f, 6.6f, 7.2f, kPanel, tu::ImageShape::Round, 6);
    won->get<tu::Image>()->raycastTarget = true;
    label("WonTitle", won, 0, 2.0f, 5.0f, 0.8f, "YOU WON", 0.6f, kPrimary);
    reward->WonText = label("WonText", won, 0, 0.9f, 6.2f, 0.7f, "", 0.42f);
    reward->WonNext = label("WonNext", won, 0, 0.05f, 6.2f, 0.5f, "", 0.3f, kTextDim);
    button("WonOkButton", won, 0, -1.3f, 3.0f, 1.0f, "OK", kPrimary, "MyDailyReward.WonOk",
           [h = tu::Handle<MyDailyReward>(reward)] {
               if (MyDailyReward* r = h.get()) r->WonOk();
           });
    reward->WonPanel = won;
    won->setActive(false);
    panelObj->setActive(false);
    wheel->setActive(false);
}

}  // namespace

void buildMenuWindow(MainSceneParts& parts) {
    tu::Object* window = panel("WindowMenu", nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH,
                               {0.08f, 0.09f, 0.15f, 1}, tu::ImageShape::Rect, 0);
    parts.windowMenu = window;

    tu::Object* popup = uiObject("PopupMenu", nullptr, 0, 0, 2 * kScreenHalfW, 2 * kScreenHalfH, 10);
    auto* menu = popup->add<PopupMenu>();
    parts.popupMenu = popup;
    buildMainPanel(menu, popup);
    buildSettingPanel(menu, popup);
    buildWheelPanel(menu, popup);
}

}  // namespace scenes
