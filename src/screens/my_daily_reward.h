// The daily spin wheel: MyDailyReward gates it to once per 24 hours of real time and takes coins at the buy
// control, Spinner turns the wheel in physics steps, Needle reads the sector under it once per stop.
#pragma once

#include <cstdint>
#include <string>

#include "platform/physics.h"
#include "platform/runtime.h"
#include "platform/widgets.h"

class MyDailyReward : public tu::Component {
public:
    TU_COMPONENT(MyDailyReward)
    tu::Handle<tu::Object> BuySpinObject;  // the waiting panel: countdown and buy control
    tu::Handle<tu::Text> TimerTxt;         // "HH:MM:SS" left
    int32_t spinCount = 0;
    static inline MyDailyReward* instance = nullptr;

    static constexpr int32_t kWaitSeconds = 86400;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    void AfterUsed();
    void BuyButtonClick(int num);
    void Setup();

    /// "HH:MM:SS", each part at least two digits; hours are not wrapped at a day.
    static std::string countdownText(int32_t totalSecond);
    void inspect(tu::Inspector& in) override;

private:
    tu::Routine MYTimer(int32_t totalSecond);
    void firstSetup();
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

    static constexpr float kTopSpeed = 10;     // degrees per step
    static constexpr float kSpeedUp = 0.1f;    // degrees per step, per step
    static constexpr float kReducerMin = 0.01f, kReducerMax = 0.5f;

    void StartSpin();
    void FixedUpdate() override;
    void inspect(tu::Inspector& in) override;
};

class Needle : public tu::Component {
public:
    TU_COMPONENT(Needle)
    tu::Handle<Spinner> _spinner;
    void OnTriggerStay(tu::BoxShape* other) override;
    void LoadNewScene();
    void inspect(tu::Inspector& in) override;
};
