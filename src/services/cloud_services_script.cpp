// The game-services controller: registered state under its preference key, sign-in and out, score submission.
#include "services/cloud_services_script.h"

#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/session.h"
#include "shell/round_start.h"

void CloudServicesScript::Awake() {
    if (instance && instance != this) {
        // The kept controller takes this scene's indicator, so the registered colour shows after a reload
        // too.
        instance->adoptImage(play_services_image);
        tu::Destroy(gameObject());
        return;
    }
    instance = this;
    gameObject()->dontDestroyOnLoad = true;
    refreshRegisteredState();
    tu::GameServicesPackage& games = tu::gameServices();
    tu::Handle<CloudServicesScript> self(this);
    subscription_ = games.subscribeSignedInChanged([self](bool signedIn) {
        if (CloudServicesScript* c = self.get())
            c->SignedInChanged(signedIn);
    });
    subscribedTo_ = &games;
    if (isPlayServicesRegistered && !FreshRound::began())  // initialised once, in the session's first world
        games.initialise(true, true, true);
}

void CloudServicesScript::OnDestroy() {
    if (subscribedTo_ && subscribedTo_ == &tu::gameServices())
        tu::gameServices().unsubscribeSignedInChanged(subscription_);
    subscribedTo_ = nullptr;
    if (instance == this)
        instance = nullptr;
}

void CloudServicesScript::refreshRegisteredState() {
    tu::PrefStore& store = tu::prefs();
    if (!store.hasKey(PLAY_SERVICES_REGISTERED)) {
        store.setInt(PLAY_SERVICES_REGISTERED, 0);
        store.flush();
    }
    isPlayServicesRegistered = store.getInt(PLAY_SERVICES_REGISTERED, 0) == 1;
    if (tu::Image* img = play_services_image.get())
        img->color = isPlayServicesRegistered ? play_services_registered_color : tu::Color{1, 1, 1, 1};
}

void CloudServicesScript::adoptImage(const tu::Handle<tu::Image>& image) {
    if (!image)
        return;
    play_services_image = image;
    if (tu::Image* img = play_services_image.get())
        img->color = isPlayServicesRegistered ? play_services_registered_color : tu::Color{1, 1, 1, 1};
}

void CloudServicesScript::SignedInChanged(bool signedIn) {
    tu::prefs().setInt(PLAY_SERVICES_REGISTERED, signedIn ? 1 : 0);
    tu::prefs().flush();
    refreshRegisteredState();
}

void CloudServicesScript::play_services_register_pressed() {
    if (isPlayServicesRegistered) {
        tu::gameServices().signOut();
        return;
    }
    tu::gameServices().initialise(true, true, true);
    tu::gameServices().signIn(true);
}

void CloudServicesScript::joinLeaderboardPressed() {
    tu::gameServices().initialise(true, true, true);
    tu::gameServices().signIn(true);
}

void CloudServicesScript::SubmitScore(int32_t score) {
    tu::gameServices().submitScore(int64_t(score));
}

void CloudServicesScript::SeedRound() {
    if (!instance) return;
    bool daily = instance->dailyNext;
    instance->dailyNext = false;
    int64_t seed = tu::gameServices().roundSeed(daily);
    if (seed < 0) return;
    if (tu::Session* s = tu::Session::current()) s->reseed(uint64_t(seed));
    else tu::Random::seed(uint64_t(seed));
}

void CloudServicesScript::inspect(tu::Inspector& in) {
    in.image("play_services_image", play_services_image.get());
    in.field("isPlayServicesRegistered", isPlayServicesRegistered);
    in.field("dailyNext", dailyNext);
    in.op("play_services_register_pressed", [this] { play_services_register_pressed(); });
    in.op("joinLeaderboardPressed", [this] { joinLeaderboardPressed(); });
    in.opInt("SubmitScore", [this](int v) { SubmitScore(v); });
}
