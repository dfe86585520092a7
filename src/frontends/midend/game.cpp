// The front ends' shared core: session and runner, services, rounds, away, pacing, overlays and the dump.
#include "frontends/midend/game.h"

#include <random>

#include "frontends/draw/service_overlay.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/services.h"
#include "services/ads_manager.h"
#include "services/local_ads.h"
#include "services/local_attribution.h"
#include "services/local_game_services.h"
#include "services/local_notifications.h"
#include "services/server_game_services.h"

namespace tu::midend {

Game::Game(Config cfg, draw::PointerRouter& router) : cfg_(std::move(cfg)), router_(router) {
    play_ = std::make_unique<Play>([this](std::optional<Replay> w, std::unique_ptr<PrefStore> s,
                                          bool resume) { return makeRunner(std::move(w), std::move(s), resume); },
                                   router_);
    watches_ = std::make_unique<WatchSwitch>(*play_);
    // A resumed round's replayed part never reached the local advertisements: they start as at a start-up.
    play_->onResumedLive = [this] {
        if (AdsManager::instance && ads_) AdsManager::instance->startOnLiveService(*ads_);
    };
}

Game::~Game() { shutdown(); }

void Game::installServices(HttpClient* http, const std::string& playerName, const std::string& attributionOutbox) {
    if (cfg_.scriptedServices) return;
    ads_ = std::make_unique<LocalAds>();
    localBoard_ = std::make_unique<LocalGameServices>();
    if (http) serverBoard_ = std::make_unique<ServerGameServices>(*http, playerName);
    if (!attributionOutbox.empty()) attribution_ = std::make_unique<LocalAttribution>(attributionOutbox);
    notifications_ = std::make_unique<LocalNotifications>();
    setAdsService(ads_.get());
    if (serverBoard_)
        setGameServices(serverBoard_.get());
    else
        setGameServices(localBoard_.get());
    if (attribution_) setAttributionService(attribution_.get());
    setNotificationService(notifications_.get());
}

std::string Game::attributionOutbox(const std::string& dataDir) { return LocalAttribution::outboxPath(dataDir); }

void Game::shutdown() {
    if (play_) {
        // The scene goes while the services, the audio and the store it may still use are alive.
        if (play_->watchingKept()) play_->leaveWatch();  // the player's store goes back in place, flushed as always
        play_.reset();
        rt().reset();
    }
    if (ads_) setAdsService(nullptr);
    if (localBoard_) setGameServices(nullptr);
    if (attribution_) setAttributionService(nullptr);
    if (notifications_) setNotificationService(nullptr);
    ads_.reset();
    localBoard_.reset();
    serverBoard_.reset();
    attribution_.reset();
    notifications_.reset();
}

std::unique_ptr<Runner> Game::makeRunner(std::optional<Replay> watch, std::unique_ptr<PrefStore> store, bool resume) {
    Runner::Config cfg;
    cfg.scriptedServices = cfg_.scriptedServices;  // otherwise the services installed above stay
    cfg.pinClock = false;                          // the player's own clock
    std::random_device rd;
    cfg.seed = cfg_.seed ? *cfg_.seed : (uint64_t(rd()) << 32) ^ rd();
    bool watching = watch.has_value() && !resume;
    RoundRouting routing(
        serverBoard_ ? RoundRouting::Submit([games = serverBoard_.get()](const Replay& r) { games->roundRecorded(r); })
                     : nullptr);
    cfg.roundEnded = [this, routing, watching](const Replay& r) {
        routing.ended(r, watching, prefs());
        if (roundEnded && !watching) roundEnded(r);
    };
    cfg.watch = std::move(watch);
    cfg.resume = resume;
    if (store) {  // the player's own, back from where it waited while a replay played
        auto held = std::make_shared<std::unique_ptr<PrefStore>>(std::move(store));
        cfg.makeStore = [held] { return std::move(*held); };
    }
    auto made = std::make_unique<Runner>(*cfg_.out, *cfg_.err, cfg);
    made->extendState = [this](nlohmann::json& s) {
        if (drawer_) addCommonParts(s, *drawer_, drawn_, frame_, serverBoard_.get(), play_.get());
        if (s.contains("watch")) s["watch"]["source"] = watches_->source();
        if (extendState) extendState(s);
    };
    return made;
}

bool Game::resumeFailureWorthTelling(const std::string& why) {
    return !why.empty() && why != "no round is kept" && why != "the last round was played to its end";
}

bool Game::resume(std::string& why) {
    if (!play_->resume(why)) return false;
    // The round was kept as the game went away (hidden, closed): the game that comes back is in front again.
    loop().pause(false);
    loop().focus(true);
    return true;
}

void Game::start(std::optional<Replay> watch) {
    if (watch) watches_->startedOn("file");
    play_->start(std::move(watch));
}

void Game::apply(const std::vector<AwayPolicy::Step>& steps) {
    if (started())
        for (AwayPolicy::Step s : steps) {
            switch (s) {
                case AwayPolicy::Step::FocusLost:
                    loop().focus(false);
                    break;
                case AwayPolicy::Step::Paused:
                    loop().pause(true);
                    break;
                case AwayPolicy::Step::Resumed:
                    loop().pause(false);
                    loop().resync();
                    break;
                case AwayPolicy::Step::FocusGained:
                    loop().focus(true);
                    break;
            }
        }
    // The card is the ad service's own screen: its clock stops only when nobody can see the screen at all. Told after
    // the game's pause, which reaches the service too.
    if (ads_) ads_->onApplicationPause(away_.unseen());
}

void Game::report(AwayPolicy::Cause cause, bool on) { apply(away_.report(cause, on)); }

void Game::followCard() {
    bool card = ads_ && ads_->card().kind != AdCardKind::None;
    if (card != away_.holds(AwayPolicy::Cause::Card)) report(AwayPolicy::Cause::Card, card);
}

void Game::frame(double seconds) {
    followCard();
    if (away_.framesRun())
        loop().advance(seconds);
    else if (away_.cardClockRuns())
        ads_->advance(float(seconds));
    followCard();
}

void Game::noticeDueReminder(double now) {
    if (notifications_ && notifications_->dueReminder()) noticeUntil_ = now + kNoticeSeconds;
}

void Game::addServiceOverlays(draw::Overlay& o, double now, draw::WatchEntry watchEntry) {
    if (!ads_) return;
    draw::addAdOverlay(o, *ads_);
    if (serverBoard_)
        draw::addServerBoardOverlay(o, *serverBoard_, std::move(watchEntry));
    else
        draw::addBoardOverlay(o, *localBoard_);
    draw::addReminderOverlay(o, *notifications_, now, noticeUntil_);
}

void Game::drawn(const draw::Overlay& o) {
    drawn_.actions.clear();
    for (const draw::Overlay::Action& a : o.actions) drawn_.actions.push_back(a.label);
    drawn_.boardLines = o.boardLines;
}

}  // namespace tu::midend
