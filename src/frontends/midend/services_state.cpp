// The runner's scripted services: the `ads` and `signin` commands and the dump's ads, events, leaderboard
// and notifications.
#include "frontends/midend/state.h"
#include "platform/scripted_services.h"
#include "platform/services.h"
#include "services/ads_manager.h"

namespace tu::midend {

// Passes the runner's setup, ticks and commands on to the scripted services and adds their records
// to the dump. Setup resets the services before it installs them. addServicesState() then writes
// four keys into the caller's object, handing the drain flag to the calls that return event-like
// lists.
void installScriptedServices() {
    tu::resetScriptedServices();
    tu::installScriptedServices();
}

void tickSimServices() { tu::tickServices(); }

bool scriptService(const std::vector<std::string>& t, std::string& why) { return tu::scripted().command(t, why); }

void addServicesState(nlohmann::json& s, bool drain) {
    tu::ScriptedServices& sc = tu::scripted();
    nlohmann::json ads = {{"showingAd", false}, {"isForBomb", false}, {"banner", sc.bannerState()}};
    // Without an ads manager both flags keep the false set above, so the keys are present in
    // either case.
    if (AdsManager* a = AdsManager::instance) {
        ads["showingAd"] = a->showingAd;
        ads["isForBomb"] = a->isForBomb;
    }
    ads["calls"] = sc.adsCalls(drain);
    s["ads"] = ads;
    nlohmann::json events = nlohmann::json::array();
    // An event sent without a value shows null, so it differs from one that carries a value.
    for (auto& e : sc.sentEvents(drain))
        events.push_back({{"name", e.name}, {"value", e.value ? nlohmann::json(*e.value) : nlohmann::json()}});
    s["events"] = events;
    s["leaderboard"] = sc.submittedScores(drain);
    nlohmann::json notes = nlohmann::json::array();
    // No drain flag goes in here, unlike the three lists above.
    for (auto& n : sc.scheduledNotifications())
        notes.push_back({{"id", n.id},
                         {"channel", n.channel},
                         {"title", n.title},
                         {"text", n.text},
                         {"fireTime", n.fireTimeText()}});
    s["notifications"] = notes;
}

}  // namespace tu::midend
