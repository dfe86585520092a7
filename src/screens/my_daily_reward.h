// The daily spin wheel: MyDailyReward gates it to once per 24 hours of real time and takes coins at the buy
// control, Spinner turns the wheel in physics steps, Needle reads the sector under it once per stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

class Spinner;
class Needle;

/// What a sector pays. A sector is named "Sector_<amount>_<what>", <what> one of Coins, Bomb, Time,
/// Scessors; other names pay nothing.
struct WheelPrize {
    enum Kind { Coins, Bomb, Time, Scessors } kind = Coins;
    int32_t amount = 0;
    static std::optional<WheelPrize> fromSectorName(const std::string& name);
    std::string text() const;  // "100 COINS", "1 BOMB POWER-UP", "2 TIME POWER-UPS"...
};

class MyDailyReward : public tu::Component {
public:
    TU_COMPONENT(MyDailyReward)
    tu::Handle<tu::Object> BuySpinObject;  // the waiting panel: countdown and buy control
    tu::Handle<tu::Text> TimerTxt;         // "HH:MM:SS" left
    tu::Handle<tu::Object> WonPanel;       // scene data: "you won" panel, shown after a spin pays
    tu::Handle<tu::Text> WonText;          // its line naming the prize
    tu::Handle<tu::Text> WonNext;          // and its line saying when the next spin comes
    tu::Handle<Spinner> wheel;             // scene data: the wheel and its needle, set up again for a bought spin
    tu::Handle<Needle> needle;
    int32_t spinCount = 0;
    static inline MyDailyReward* instance = nullptr;

    static constexpr int32_t kWaitSeconds = 86400;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    void AfterUsed();
    void BuyButtonClick(int num);
    /// The scene's prize for the sector the needle read: credited to the saved record and saved at once,
    /// then shown on WonPanel. False (nothing paid) for a sector that names no prize.
    bool CreditPrize(const std::string& sectorName);
    /// The buy control's scene action after a paid purchase: one more spin, the wheel ready to turn again.
    void UnlockSpin();
    /// The won panel's OK: the panel closes over the wheel as the gate stands (waiting, or a spin in hand).
    void WonOk();
    void Setup();
    /// A spin has been started and the needle has not yet reported it used: the wheel turns, or has just stopped.
    bool spinInFlight() const;

    /// "HH:MM:SS", each part at least two digits; hours are not wrapped at a day.
    static std::string countdownText(int32_t totalSecond);
    void inspect(tu::Inspector& in) override;

private:
    tu::Routine MYTimer(int32_t totalSecond);
    void firstSetup();
    void readyWheel();
    void showNextSpin();  // the won panel's line on when the next spin comes
    tu::RoutineHandle timer;
};

class Spinner : public tu::Component {
public:
    TU_COMPONENT(Spinner)
    float reducer = 0;     // speed lost per physics step while slowing, degrees per step
    float multiplier = 1;  // current speed, degrees per physics step
    bool round1 = false;   // the speeding-up phase is over
    bool isStoped = false;
    bool spin = false;

    static constexpr float kTopSpeed = 10;   // degrees per step
    static constexpr float kSpeedUp = 0.1f;  // degrees per step, per step
    static constexpr float kReducerMin = 0.01f, kReducerMax = 0.5f;

    void StartSpin();
    void FixedUpdate() override;
    void inspect(tu::Inspector& in) override;
};

class Needle : public tu::Component {
public:
    TU_COMPONENT(Needle)
    tu::Handle<Spinner> _spinner;
    std::string sector;    // the name of the sector read at the last stop
    bool pending = false;  // read, and not yet reported as used
    /// The name of the wheel's sector whose middle lies nearest the needle's direction from the wheel's centre.
    std::string sectorUnderPointer() const;
    void OnTriggerStay(tu::BoxShape* other) override;
    void LoadNewScene();
    void inspect(tu::Inspector& in) override;
};
