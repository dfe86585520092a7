// The daily wheel: the 24-hour gate and its real-time countdown, the buy control, the wheel's speed profile per
// physics step and the needle's single reading of the sector under it.
#include "screens/my_daily_reward.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "board/gameplay_control.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "shell/game_manager.h"

namespace {
// These strings are the keys of stored preferences; changing one makes the values saved under the
// old key unreachable.
constexpr const char* kStartLives = "startLives";
constexpr const char* kPrevDate = "prevDate";
constexpr const char* kSpinCount = "spinCount";
}  // namespace

// ---------------------------------------------------------------- MyDailyReward

void MyDailyReward::Awake() { instance = this; }

void MyDailyReward::OnDestroy() {
    // Cleared only by the component it points to, so an older copy destroyed late does not wipe a
    // newer one's registration.
    if (instance == this) instance = nullptr;
}

void MyDailyReward::OnEnable() {
    if (tu::Object* o = WonPanel.get()) o->setActive(false);  // the last prize was seen when it was won
    Setup();
    spinCount = tu::prefs().getInt(kSpinCount);
}

// Splits seconds into hours, minutes and seconds: 3725 gives "01:02:05". Hours are not wrapped
// into days, and the largest int32_t gives "596523:14:07", which still fits the buffer.
std::string MyDailyReward::countdownText(int32_t totalSecond) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", totalSecond / 3600, totalSecond % 3600 / 60, totalSecond % 60);
    return buf;
}

void MyDailyReward::firstSetup() {
    tu::prefs().setInt(kStartLives, 1);
    tu::prefs().setString(kPrevDate, tu::Clock::format(tu::Clock::now()));
    spinCount = 1;
    if (tu::Object* o = BuySpinObject.get()) o->setActive(false);
    readyWheel();
}

bool MyDailyReward::spinInFlight() const {
    const Spinner* s = wheel.get();
    if (!s || !s->spin) return false;
    const Needle* n = needle.get();
    if (!n) return !s->isStoped;
    const auto* shape = n->gameObject()->get<tu::BoxShape>();
    return n->pending || (shape && shape->enabled());
}

// A spin offered again turns the wheel again: the stopped wheel back to its start speed, the needle reading.
void MyDailyReward::readyWheel() {
    if (spinInFlight()) return;
    if (Spinner* s = wheel.get()) {
        s->spin = s->round1 = s->isStoped = false;
        s->multiplier = 1;
    }
    if (Needle* n = needle.get()) {
        n->pending = false;
        if (auto* shape = n->gameObject()->get<tu::BoxShape>()) shape->setEnabled(true);
    }
}

void MyDailyReward::Setup() {
    // A spin in flight is the spin offered: it is read and used when the wheel stops, and only then does the wait
    // start again. (A reopening mid-spin would otherwise show the waiting panel, and its buy control, over it.)
    if (spinInFlight()) return;
    if (tu::prefs().getInt(kStartLives) == 0) {
        firstSetup();
        return;
    }
    if (spinCount > 0) return;
    std::string stored = tu::prefs().getString(kPrevDate);
    std::optional<int64_t> prev = tu::Clock::parse(stored);
    if (!prev) {
        tu::logWarning("Daily wheel: stored prevDate \"" + stored + "\" cannot be read; set up again as new");
        firstSetup();
        return;
    }
    int64_t elapsed = tu::Clock::now() - *prev;
    tu::logLine(" time Second : " + std::to_string(elapsed));
    if (elapsed < kWaitSeconds) {
        if (tu::Object* o = BuySpinObject.get()) o->setActive(true);
        // A clock set far back would make the wait longer than an int holds; a countdown that long is no
        // different to the player.
        int64_t left = int64_t(kWaitSeconds) - elapsed;
        if (left > std::numeric_limits<int32_t>::max()) left = std::numeric_limits<int32_t>::max();
        // One countdown at a time: a spin used while a countdown runs restarts it instead of adding a second.
        if (timer) tu::StopCoroutine(timer);
        // The wait is shown from the start; the routine then counts it down a second at a time.
        if (tu::Text* t = TimerTxt.get()) t->text = countdownText(int32_t(left));
        timer = tu::StartCoroutine(this, MYTimer(int32_t(left)));
        return;
    }
    if (spinCount != 0) return;
    spinCount = 1;
    if (tu::Object* o = BuySpinObject.get()) o->setActive(false);
    readyWheel();
}

tu::Routine MyDailyReward::MYTimer(int32_t totalSecond) {
    for (;;) {
        co_await tu::WaitRealSeconds{1};
        if (totalSecond > 0) {
            --totalSecond;
            if (tu::Text* t = TimerTxt.get()) t->text = countdownText(totalSecond);
            continue;
        }
        spinCount = addSaturated(spinCount, 1);
        if (tu::Object* o = BuySpinObject.get()) o->setActive(false);
        readyWheel();
        // The won panel may still be up from the spin that started this wait; it now stands over a spin in hand.
        showNextSpin();
        co_return;
    }
}

// The spin is taken and the date stamped before Setup runs, because Setup judges by both. Going
// from 1 spin to 0, it finds almost no time elapsed and starts the full wait; going from 2 to 1,
// it returns early and starts no countdown.
void MyDailyReward::AfterUsed() {
    spinCount = addSaturated(spinCount, -1);
    tu::prefs().setString(kPrevDate, tu::Clock::format(tu::Clock::now()));
    Setup();
}

// Takes the payment only; the spin itself is granted by UnlockSpin.
void MyDailyReward::BuyButtonClick(int num) {
    // Subtracting a negative price would add coins: -50 would pay the player 50.
    if (num < 0) {
        tu::logWarning("Daily wheel: negative price " + std::to_string(num) + " refused");
        return;
    }
    DataSaveModule& saved = GameManager::dataSave;
    // A balance equal to the price is enough: 100 coins at a price of 100 leave 0.
    if (saved.totalCoins < num) {
        if (GameplayControl::instance) GameplayControl::instance->ToastMessageShow("Not enough coins");
        return;
    }
    saved.totalCoins -= num;
    GameManager::SaveData();
}

std::optional<WheelPrize> WheelPrize::fromSectorName(const std::string& name) {
    const std::string prefix = "Sector_";
    if (name.rfind(prefix, 0) != 0) return std::nullopt;
    size_t sep = name.find('_', prefix.size());
    if (sep == std::string::npos) return std::nullopt;
    std::string amount = name.substr(prefix.size(), sep - prefix.size()), what = name.substr(sep + 1);
    if (amount.empty() || amount.size() > 6 || amount.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    WheelPrize p;
    p.amount = std::stoi(amount);
    if (what == "Coins")
        p.kind = Coins;
    else if (what == "Bomb")
        p.kind = Bomb;
    else if (what == "Time")
        p.kind = Time;
    else if (what == "Scessors")
        p.kind = Scessors;
    else
        return std::nullopt;
    return p;
}

std::string WheelPrize::text() const {
    // A power-up is named as one, so "1 TIME" cannot be read as a count of wins.
    const char* names[] = {"COINS", "BOMB POWER-UP", "TIME POWER-UP", "SCISSORS POWER-UP"};
    std::string out = std::to_string(amount) + " " + names[kind];
    if (kind != Coins && amount != 1) out += "S";
    return out;
}

bool MyDailyReward::CreditPrize(const std::string& sectorName) {
    std::optional<WheelPrize> prize = WheelPrize::fromSectorName(sectorName);
    if (!prize) {
        tu::logWarning("Daily wheel: sector \"" + sectorName + "\" names no prize");
        return false;
    }
    DataSaveModule& saved = GameManager::dataSave;
    int32_t* stock = prize->kind == WheelPrize::Coins  ? &saved.totalCoins
                     : prize->kind == WheelPrize::Bomb ? &saved.bombCount
                     : prize->kind == WheelPrize::Time ? &saved.TimeCount
                                                       : &saved.ScessorsCount;
    *stock = addSaturated(*stock, prize->amount);
    GameManager::SaveData();
    if (tu::Text* t = WonText.get()) t->text = prize->text();
    showNextSpin();
    if (tu::Object* o = WonPanel.get()) o->setActive(true);
    return true;
}

// When the next spin comes, as the gate stands: at once when one is in hand, else after the full wait the spin
// started.
void MyDailyReward::showNextSpin() {
    tu::Object* waitingPanel = BuySpinObject.get();
    bool another = spinCount > 0 && !(waitingPanel && waitingPanel->activeSelf());
    if (tu::Text* t = WonNext.get()) t->text = another ? "ANOTHER SPIN IS READY" : "NEXT FREE SPIN IN 24 HOURS";
}

void MyDailyReward::WonOk() {
    if (tu::Object* o = WonPanel.get()) o->setActive(false);  // the wheel's gate shows as it stands
}

void MyDailyReward::UnlockSpin() {
    // The counter may stand below zero here (activation reads the never-written "spinCount" over the first
    // set-up's 1, and the spin then takes one): a bought spin is one spin available, not a debt paid.
    spinCount = std::max<int32_t>(1, addSaturated(spinCount, 1));
    if (timer) tu::StopCoroutine(timer);
    if (tu::Object* o = BuySpinObject.get()) o->setActive(false);
    if (tu::Object* o = WonPanel.get()) o->setActive(false);
    readyWheel();
}

void MyDailyReward::inspect(tu::Inspector& in) {
    in.object("BuySpinObject", BuySpinObject.get());
    in.text("TimerTxt", TimerTxt.get());
    in.field("spinCount", spinCount);
    in.op("AfterUsed", [this] { AfterUsed(); });
    in.opInt("BuyButtonClick", [this](int v) { BuyButtonClick(v); });
    in.op("UnlockSpin", [this] { UnlockSpin(); });
    in.op("WonOk", [this] { WonOk(); });
    in.object("WonPanel", WonPanel.get());
    in.text("WonText", WonText.get());
    in.text("WonNext", WonNext.get());
    in.op("Setup", [this] { Setup(); });
}

// ---------------------------------------------------------------- Spinner

void Spinner::StartSpin() {
    spin = true;
    // Drawn anew for each spin: the loss of speed per step decides how far the wheel runs on, and
    // so where it stops.
    reducer = tu::WheelRandom::range(kReducerMin, kReducerMax);
}

// Each step turns the wheel by multiplier degrees, then adjusts the speed for the next step. When
// slowing from 1 with a reducer of 0.3, it turns by 1, 0.7, 0.4 and 0.1; the speed is then -0.2,
// and the following step sets isStoped.
void Spinner::FixedUpdate() {
    if (!spin) return;
    if (multiplier > 0) {
        tu::Object* o = gameObject();
        tu::Vec3 e = o->localEuler();
        o->setLocalEuler({e.x, e.y, e.z + multiplier});
    } else {
        isStoped = true;
    }
    // Once round1 is set the wheel only slows; without that flag, dropping below kTopSpeed would
    // speed it up again.
    if (multiplier < kTopSpeed && !round1) {
        multiplier += kSpeedUp;
    } else {
        round1 = true;
        if (multiplier > 0) multiplier -= reducer;
    }
}

void Spinner::inspect(tu::Inspector& in) {
    in.field("reducer", reducer);
    in.field("multiplier", multiplier);
    in.field("round1", round1);
    in.field("isStoped", isStoped);
    in.field("spin", spin);
    in.op("StartSpin", [this] { StartSpin(); });
}

// ---------------------------------------------------------------- Needle

// Near the line between two sectors the needle's box overlaps both sectors' boxes, and which overlap is reported
// first is the physics' business. The sector read is the one whose middle lies nearest the pointer's direction
// from the wheel's centre: the one the player sees under the pointer.
std::string Needle::sectorUnderPointer() const {
    Spinner* s = _spinner.get();
    if (!s) return {};
    const tu::Object* wheel = s->gameObject();
    tu::Vec3 centre = wheel->position(), tip = gameObject()->position();
    float px = tip.x - centre.x, py = tip.y - centre.y;
    const tu::Object* best = nullptr;
    float bestCos = -2;
    for (size_t i = 0; i < wheel->childCount(); ++i) {
        const tu::Object* sector = wheel->child(i);
        if (!sector->get<tu::BoxShape>()) continue;  // only sectors carry a trigger
        tu::Vec3 p = sector->position();
        float dx = p.x - centre.x, dy = p.y - centre.y;
        float len = std::sqrt(dx * dx + dy * dy);
        if (len <= 0) continue;
        float c = (dx * px + dy * py) / len;  // the pointer's length is the same for every sector
        if (c > bestCos) {
            bestCos = c;
            best = sector;
        }
    }
    return best ? best->name : std::string();
}

void Needle::OnTriggerStay(tu::BoxShape* other) {
    Spinner* s = _spinner.get();
    if (!s || !s->isStoped) return;
    if (auto* shape = gameObject()->get<tu::BoxShape>()) shape->setEnabled(false);
    sector = sectorUnderPointer();
    if (sector.empty() && other && other->gameObject()) sector = other->gameObject()->name;
    tu::logLine(sector);
    pending = true;
    tu::rt().invoke(this, "LoadNewScene", 0, [this] { LoadNewScene(); });
}

// The spin is used, then the scene pays the sector that was read.
void Needle::LoadNewScene() {
    pending = false;
    MyDailyReward* r = MyDailyReward::instance;
    if (!r) return;
    r->AfterUsed();
    if (!sector.empty()) r->CreditPrize(sector);
}

void Needle::inspect(tu::Inspector& in) {
    in.op("LoadNewScene", [this] { LoadNewScene(); });
}
