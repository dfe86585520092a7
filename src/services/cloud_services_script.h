// The game-services controller: one per run, survives scene loads; remembers whether the player is registered
// (signed in) under "PLAY_SERVICES_REGISTERED", shows it by an image's colour, signs in and out, submits
// scores.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime.h"
#include "platform/widgets.h"

class CloudServicesScript : public tu::Component {
public:
    TU_COMPONENT(CloudServicesScript)
    tu::Handle<tu::Image> play_services_image;             // coloured by the registered state
    tu::Color play_services_registered_color{0, 1, 0, 1};  // scene data; white while not registered
    tu::Handle<tu::Text> play_services_caption;            // says what the control does: SIGN IN or SIGN OUT
    bool isPlayServicesRegistered = false;
    static inline CloudServicesScript* instance = nullptr;
    static inline const std::string PLAY_SERVICES_REGISTERED = "PLAY_SERVICES_REGISTERED";

    void Awake() override;
    /// Follows the game services installed: a resumed round going on live installs them again, and the sign-in
    /// answers come from those.
    void Update() override;
    void OnDestroy() override;

    void SubmitScore(int32_t score);
    void play_services_register_pressed();
    void joinLeaderboardPressed();
    bool isPlayServicesSignedIn() const { return isPlayServicesRegistered; }
    void SignedInChanged(bool signedIn);
    /// Takes the menu's sign-in indicator (its image and caption) and shows the registered state on it.
    void adoptIndicator(const tu::Handle<tu::Image>& image, const tu::Handle<tu::Text>& caption);
    /// The round that starts next is the daily one (the menu's daily control); cleared when a round starts.
    bool dailyNext = false;
    /// At a round's start: deals it from the seed the game services issued for it, when they issued one.
    static void SeedRound();
    /// Before a round's world is built: takes the round the game services issued for it, names it in the session
    /// (so the round's record names it) and, when the services know the saved record the round must start from,
    /// starts from that.
    static void ClaimRound();
    /// The player's own saved record and start level back, when a daily round put them aside.
    static void RestoreAfterDaily();

    void inspect(tu::Inspector& in) override;

private:
    void refreshRegisteredState();
    void showRegisteredState();
    void subscribe();
    int subscription_ = 0;
    const void* subscribedTo_ = nullptr;  // the package the subscription was made with
};
