// The JSON API of the score server (docs/server-api.md): players, rounds, replays, boards. Everything that is
// not under /api/ is the web game's static site.
//
// Two steps per request, so that the HTTP layer can refuse before reading a body: `beforeBody` sees the
// request line and headers (size caps, rate limits), `handle` the whole request.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "server/board_cache.h"
#include "server/http.h"
#include "server/rank_index.h"
#include "server/rate_limit.h"
#include "server/static_site.h"
#include "server/store.h"

namespace server {

struct ApiSettings {
    std::size_t replayMaxBytes = 256 * 1024;
    std::size_t jsonMaxBytes = 16 * 1024;
    std::int64_t queueCap = 1000;
    std::int64_t roundTtlSeconds = 6 * 3600;
    double addressRate = 50, addressBurst = 100;          // every API request, per client address
    double tokenRate = 2, tokenBurst = 10;                // rounds and submissions, per player
    double registerRate = 5.0 / 3600, registerBurst = 5;  // new players, per client address: 5 an hour
    std::int64_t openRounds = 5;  // rounds a player may hold neither submitted nor expired; 0: no cap
    std::int64_t boardMaxLimit = 100;
    int boardCacheMs = 1000;  // how old a board answer may be; 0 asks the database every time
};

class Api {
public:
    Api(Store& store, const StaticSite& site, ApiSettings settings, std::function<void()> jobQueued);

    /// The largest body this request may carry.
    std::size_t bodyLimit(const HttpRequest& request) const;
    /// An answer given before the body is read (413, 429), or nullopt to go on.
    std::optional<HttpResponse> beforeBody(const HttpRequest& request);
    HttpResponse handle(const HttpRequest& request);
    /// Whether `handle` answers this request from memory, without waiting on the database.
    bool answersFromMemory(const HttpRequest& request) const;

    /// Fills the boards in memory from the database (at start, before serving) and starts following it.
    bool loadBoards(std::string& error);
    /// An entry was recorded here (from a verification worker): the boards take it at once.
    void entryRecorded(std::int64_t entry) {
        if (ranks_.addRecorded(entry)) boards_.clear();
    }

    /// Today's date in UTC as "YYYY-MM-DD"; the daily round's key.
    static std::string utcDate(std::int64_t epochSeconds);

private:
    HttpResponse route(const HttpRequest& request);
    std::optional<Player> authenticate(const HttpRequest& request);
    HttpResponse registerPlayer(const HttpRequest& request);
    HttpResponse me(const HttpRequest& request);
    HttpResponse newRound(const HttpRequest& request);
    HttpResponse submit(const HttpRequest& request, const std::string& roundId);
    HttpResponse submissionStatus(const HttpRequest& request, const std::string& id);
    HttpResponse board(const HttpRequest& request, bool around);
    std::string boardAnswer(const std::string& kind, const std::string& date, bool around, std::int64_t player,
                            std::int64_t limit);
    HttpResponse entryReplay(const std::string& id);
    std::optional<std::uint32_t> dailySeed(const std::string& date);

    Store& store_;
    const StaticSite& site_;
    ApiSettings settings_;
    std::function<void()> jobQueued_;
    RateLimiter byAddress_, byToken_, registrations_;
    RankIndex ranks_;
    BoardCache boards_;
};

}  // namespace server
