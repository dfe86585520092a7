// The second-chance offer after a loss: a 5-second bar; a rewarded video arms a free bomb, declining or
// running out opens the lose popup.
#pragma once

#include "platform/runtime.h"
#include "platform/widgets.h"

class PopupContinue : public tu::Component {
public:
    TU_COMPONENT(PopupContinue)
    tu::Handle<tu::Image> iTimeProgress;              // fill = time left / offer length
    tu::Handle<tu::Image> iBlock;                     // picture of the round's highest block
    tu::Handle<tu::Animator> bombAnim;                // trigger "reward"
    tu::RoutineHandle timeCounter;                    // the countdown started last; kept after it stops
    static inline PopupContinue* instance = nullptr;  // set before the popup's first frame, not at creation

    static constexpr float kOfferSeconds = 5.0f;
    static constexpr float kRewardDelay = 0.8f;  // reward animation before the bomb is armed

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    void NoThank();
    void RewardedAdBomb();
    void PlayOn();
    void Close();
    void Continue();  // kept for scene data; no control of ours calls it
    void MyContinue();

    float timeLeft() const { return timeLeft_; }
    void inspect(tu::Inspector& in) override;

    // Where the offer stands: one choice per opening. Declined (or run out) means the reward pays nothing
    // later; a reward paid out makes the continue the choice, and declining after it changes nothing; the
    // continue runs once.
    enum class Offer { Open, Declined, Rewarded, Continued };
    Offer offer() const { return offer_; }

private:
    void becomeInstance();
    tu::Routine TimeCounter();
    float timeLeft_ = kOfferSeconds;
    Offer offer_ = Offer::Open;
};
