// The installed outside services, the scripted defaults, and the per-frame delivery.
#include "platform/services.h"

#include <mutex>

#include "platform/scripted_services.h"

namespace tu {

namespace {
// Game code resolves a service through these pointers on each call, and a null one falls back to
// the scripted implementation, so replacing a service takes effect at the next call. Once per
// frame the resolved services tick, then callbacks posted from other threads run. Only that
// callback queue is locked; the pointers are plain and belong to the main thread.
struct Installed {
    AdsService* ads = nullptr;
    GameServicesPackage* games = nullptr;
    AttributionService* attribution = nullptr;
    NotificationService* notifications = nullptr;
};
Installed& installed() {
    static Installed i;
    return i;
}

std::mutex& queueMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void()>>& mainQueue() {
    static std::vector<std::function<void()>> q;
    return q;
}

// The service interfaces don't derive from TickedService, so a runtime cast finds the
// implementations that do; others are skipped.
template <class T>
void tickIfTicked(T& service) {
    if (auto* t = dynamic_cast<TickedService*>(&service)) t->tick();
}
}  // namespace

AdsService& adsService() {
    auto& i = installed();
    return i.ads ? *i.ads : scripted().ads;
}
GameServicesPackage& gameServices() {
    auto& i = installed();
    return i.games ? *i.games : scripted().games;
}
AttributionService& attributionService() {
    auto& i = installed();
    return i.attribution ? *i.attribution : scripted().attribution;
}
NotificationService& notificationService() {
    auto& i = installed();
    return i.notifications ? *i.notifications : scripted().notifications;
}

void setAdsService(AdsService* s) { installed().ads = s; }
void setGameServices(GameServicesPackage* s) { installed().games = s; }
void setAttributionService(AttributionService* s) { installed().attribution = s; }
void setNotificationService(NotificationService* s) { installed().notifications = s; }

namespace {
// Kept apart from the installed pointers, so replacing the game services leaves the declaration
// standing.
bool shareSheet = false;
}
void GameServicesPackage::declareShareSheet(bool available) { shareSheet = available; }
bool GameServicesPackage::shareSheetDeclared() { return shareSheet; }

void tickServices() {
    tickIfTicked(adsService());
    tickIfTicked(gameServices());
    tickIfTicked(attributionService());
    tickIfTicked(notificationService());
    std::vector<std::function<void()>> due;
    {
        std::lock_guard<std::mutex> lock(queueMutex());
        // Swapping empties the queue under the lock and lets the callbacks run without it: one
        // that posts again doesn't deadlock, and its new work waits for the next tick.
        due.swap(mainQueue());
    }
    for (auto& fn : due) fn();
}

void postToMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(queueMutex());
    mainQueue().push_back(std::move(fn));
}

// Callbacks a running tick has already swapped out are not dropped.
void clearMainThreadQueue() {
    std::lock_guard<std::mutex> lock(queueMutex());
    mainQueue().clear();
}

}  // namespace tu
