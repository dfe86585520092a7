// The game-services controller: registered state under its preference key, sign-in and out, score submission.
#include "services/cloud_services_script.h"

#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/services.h"
#include "platform/session.h"
#include "shell/game_manager.h"
#include "shell/round_start.h"

#include <nlohmann/json.hpp>

#include "platform/log.h"

void CloudServicesScript::Awake() {
    if (instance && instance != this) {
        // The kept controller takes this scene's indicator, so the registered colour shows after a reload
        // too.
        instance->adoptIndicator(play_services_image, play_services_caption);
        tu::Destroy(gameObject());
        return;
    }
    instance = this;
    gameObject()->dontDestroyOnLoad = true;
    if (!FreshRound::began()) RestoreAfterDaily();  // a daily round the game was left in is over
    refreshRegisteredState();
    subscribe();
    if (isPlayServicesRegistered && !FreshRound::began())  // initialised once, in the session's first world
        tu::gameServices().initialise(true, true, true);
}

void CloudServicesScript::subscribe() {
    tu::GameServicesPackage& games = tu::gameServices();
    tu::Handle<CloudServicesScript> self(this);
    subscription_ = games.subscribeSignedInChanged([self](bool signedIn) {
        if (CloudServicesScript* c = self.get()) c->SignedInChanged(signedIn);
    });
    subscribedTo_ = &games;
}

void CloudServicesScript::Update() {
    // The package subscribed to was replaced (and is gone with what held it): nothing to unsubscribe from.
    if (subscribedTo_ != &tu::gameServices()) subscribe();
}

void CloudServicesScript::OnDestroy() {
    if (subscribedTo_ && subscribedTo_ == &tu::gameServices())
        tu::gameServices().unsubscribeSignedInChanged(subscription_);
    subscribedTo_ = nullptr;
    if (instance == this) instance = nullptr;
}

void CloudServicesScript::refreshRegisteredState() {
    tu::PrefStore& store = tu::prefs();
    if (!store.hasKey(PLAY_SERVICES_REGISTERED)) {
        store.setInt(PLAY_SERVICES_REGISTERED, 0);
        store.flush();
    }
    isPlayServicesRegistered = store.getInt(PLAY_SERVICES_REGISTERED, 0) == 1;
    showRegisteredState();
}

// The colour shows the state; the caption names what a press does in it, so signing out is never a surprise.
void CloudServicesScript::showRegisteredState() {
    if (tu::Image* img = play_services_image.get())
        img->color = isPlayServicesRegistered ? play_services_registered_color : tu::Color{1, 1, 1, 1};
    if (tu::Text* t = play_services_caption.get()) t->text = isPlayServicesRegistered ? "SIGN OUT" : "SIGN IN";
}

void CloudServicesScript::adoptIndicator(const tu::Handle<tu::Image>& image, const tu::Handle<tu::Text>& caption) {
    if (image) play_services_image = image;
    if (caption) play_services_caption = caption;
    showRegisteredState();
}

void CloudServicesScript::SignedInChanged(bool signedIn) {
    tu::prefs().setInt(PLAY_SERVICES_REGISTERED, signedIn ? 1 : 0);
    // Stored before the refresh, because the refresh takes the flag from the preferences again.
    tu::prefs().flush();
    refreshRegisteredState();
}

void CloudServicesScript::play_services_register_pressed() {
    // The flag is left alone here; it follows when the service reports the change to
    // SignedInChanged.
    if (isPlayServicesRegistered) {
        tu::gameServices().signOut();
        return;
    }
    // Awake skips initialisation for an unregistered player, so it is done here before signing in.
    tu::gameServices().initialise(true, true, true);
    tu::gameServices().signIn(true);
}

void CloudServicesScript::joinLeaderboardPressed() {
    tu::gameServices().initialise(true, true, true);
    tu::gameServices().signIn(true);
}

void CloudServicesScript::SubmitScore(int32_t score) { tu::gameServices().submitScore(int64_t(score)); }

void CloudServicesScript::SeedRound() {
    if (!instance) return;
    bool daily = instance->dailyNext;
    instance->dailyNext = false;
    int64_t seed = tu::gameServices().roundSeed(daily);
    if (seed < 0) return;
    if (tu::Session* s = tu::Session::current())
        s->reseed(uint64_t(seed));
    else
        tu::Random::seed(uint64_t(seed));
}

namespace {
// The player's own saved record and start level, put aside while a daily round plays from the day's fixed start.
// A "server." key: never part of a record, so a replay knows nothing of it.
constexpr const char* kDailyAside = "server.daily.aside";

// The saved record with the named fields set; the names of those that changed.
std::string applyFields(const std::vector<std::pair<std::string, int64_t>>& fields) {
    nlohmann::json record = nlohmann::json::parse(GameManager::dataSave.toJson(), nullptr, false);
    if (!record.is_object()) return {};
    std::string changed;
    for (const auto& [field, value] : fields) {
        nlohmann::json v = field == "noAds" ? nlohmann::json(value != 0) : nlohmann::json(value);
        if (record.value(field, nlohmann::json()) != v) {
            changed += (changed.empty() ? "" : ", ") + field;
            record[field] = v;
        }
    }
    auto read = changed.empty() ? std::nullopt : DataSaveModule::fromJson(record.dump());
    if (!read) return {};
    GameManager::dataSave = *read;
    GameManager::SaveData();
    return changed;
}
}  // namespace

void CloudServicesScript::RestoreAfterDaily() {
    tu::PrefStore& p = tu::prefs();
    if (!p.hasKey(kDailyAside)) return;
    nlohmann::json aside = nlohmann::json::parse(p.getString(kDailyAside), nullptr, false);
    auto record = aside.is_object() && aside["data"].is_string()
                      ? DataSaveModule::fromJson(aside["data"].get<std::string>())
                      : std::nullopt;
    if (record) {
        GameManager::dataSave = *record;
        GameManager::startFromLevel = aside.value("startFromLevel", 0);
        GameManager::SaveData();
        tu::logLine("[CloudServicesScript] the player's own saved record is back after the daily round");
    } else {
        tu::logError("[CloudServicesScript] the saved record put aside for the daily round is unreadable; kept under " +
                     std::string(kDailyAside) + ".unreadable");
        p.setString(std::string(kDailyAside) + ".unreadable", p.getString(kDailyAside));
    }
    p.deleteKey(kDailyAside);
    p.flush();
}

void CloudServicesScript::ClaimRound() {
    RestoreAfterDaily();  // a daily round before this one is over
    bool daily = instance && instance->dailyNext;
    tu::ClaimedRound claimed = tu::gameServices().claimRound(daily);
    if (daily && !claimed.id.empty() && !claimed.start.empty()) {
        // The day's round is the same for everyone: it plays from the fixed start at level 0, and the player's own
        // record comes back before the next round (or at the next start of the game).
        nlohmann::json aside = {{"data", GameManager::dataSave.toJson()},
                                {"startFromLevel", GameManager::startFromLevel}};
        tu::prefs().setString(kDailyAside, aside.dump());
        tu::prefs().flush();
        GameManager::startFromLevel = 0;
        std::string changed = applyFields(claimed.start);
        tu::logLine("[CloudServicesScript] the daily round starts from the day's fixed start" +
                    (changed.empty() ? std::string() : ": " + changed));
    } else if (!claimed.start.empty()) {
        // The saved record as the shared board vouches for it: changes made since that it has not seen (a round
        // played offline, the wheel) would make the round's start differ from the server's.
        std::string changed = applyFields(claimed.start);
        if (!changed.empty())
            tu::logLine("[CloudServicesScript] the saved record follows the shared board's: " + changed);
    }
    // A round the services issued names itself; with none issued, a name this controller gave the last round goes
    // (one set by the front end itself stays: it knows which round it plays).
    static bool named = false;
    if (tu::Session* s = tu::Session::current()) {
        if (!claimed.id.empty())
            s->setRound(claimed.id);
        else if (named)
            s->setRound({});
        named = !claimed.id.empty();
    }
}

void CloudServicesScript::inspect(tu::Inspector& in) {
    in.image("play_services_image", play_services_image.get());
    in.text("play_services_caption", play_services_caption.get());
    in.field("isPlayServicesRegistered", isPlayServicesRegistered);
    in.field("dailyNext", dailyNext);
    in.op("play_services_register_pressed", [this] { play_services_register_pressed(); });
    in.op("joinLeaderboardPressed", [this] { joinLeaderboardPressed(); });
    in.opInt("SubmitScore", [this](int v) { SubmitScore(v); });
}
