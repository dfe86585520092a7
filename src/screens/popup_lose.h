// The game-over popup: clears the board, settles the best score and highest tier, saves, submits the score,
// and offers a new round, the menu, doubled coins for a rewarded video and the one-time rate-us panel.
#pragma once

#include <vector>

#include "platform/runtime.h"
#include "platform/widgets.h"

class PopupLose : public tu::Component {
public:
    TU_COMPONENT(PopupLose)
    tu::Handle<tu::Text> tScore;
    tu::Handle<tu::Text> tBest;
    tu::Handle<tu::Text> tCoin;
    tu::Handle<tu::Object> coin2XButton;
    tu::Handle<tu::Object> RateUsPanel;
    tu::Handle<tu::Object> joinLeaderboardButton;
    static inline PopupLose* instance = nullptr;  // set before the popup's first frame, not at creation
    bool canTap = true;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void Play();
    void Home();
    void CoinReward();
    void Mail();
    void NoAds();
    void Rank();
    void Share();
    void SaveScore();
    void SaveScoreButton();
    void AfterRewardAd();
    void SignedInChanged(bool signedIn);
    void RateCall();

    void inspect(tu::Inspector& in) override;

private:
    void unsubscribe(int id);
    void answerSignIn(int id, bool signedIn);  // the sign-in change that answers the press subscribed as `id`
    void submitOnce();
    std::vector<int> signInSubscriptions;  // the SUBMIT press's sign-in, while its answer is awaited
    bool submitted_ = false;               // this round's score went to the board
};
