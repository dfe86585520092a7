// The score server's JSON API: each handler checks its caller and its input, then asks the store.
#include "server/api.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "server/crypto.h"
#include "server/names.h"

namespace server {
namespace {

using nlohmann::json;

// Compact JSON. Bytes that are not valid UTF-8 are replaced; the library's default is to throw,
// which would lose the whole answer over one bad string.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Wall-clock time, not a steady clock: the value is stored with rounds, compared with them later
// and turned into calendar dates.
std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A whole non-negative number below 2^53, nothing around it.
std::optional<std::int64_t> parseCount(std::string_view text) {
    std::int64_t v = 0;
    // At most 16 characters, which an int64 holds with room to spare, so the parse below cannot
    // overflow.
    if (text.empty() || text.size() > 16) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check turns away trailing characters, as in "12x". from_chars reads a minus sign, so
    // "-5" parses and falls to the sign check; "+5" and " 5" do not parse at all.
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}

// Exact length and lower case only: an id or token written with capitals is refused.
bool isHex(std::string_view text, std::size_t size) {
    return text.size() == size && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Splits after the leading slash: "/api/rounds/ab/replay" gives "api", "rounds", "ab", "replay". A
// trailing slash adds an empty last part, so "/api/board/" has three parts and does not match the
// two-part route.
std::vector<std::string> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t at = 1;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        out.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

json entryJson(const BoardEntry& e) {
    return {{"rank", e.rank},   {"entry", e.entry}, {"player", e.player}, {"name", e.name},
            {"score", e.score}, {"tier", e.tier},   {"at", e.at}};
}

// A storage failure: "later" (503) when the storage is full or cannot be written for now, which a client
// keeps its submission through; the server's own fault (500) otherwise.
HttpResponse storageError() {
    // The question takes no argument and concerns the last failure, so call storageError right
    // after the store call that failed, before another one can change the answer.
    if (!server::Store::lastFailureWasFull()) return HttpResponse::error(500, "storage error");
    auto r = HttpResponse::error(503, "the server's storage is full; try again later");
    r.headers.emplace_back("Retry-After", "60");
    return r;
}

// The first second of a "YYYY-MM-DD" date, UTC.
std::optional<std::int64_t> dayStart(const std::string& date) {
    unsigned y = 0, m = 0, d = 0;
    if (date.size() != 10 || std::sscanf(date.c_str(), "%4u-%2u-%2u", &y, &m, &d) != 3) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year(int(y)), std::chrono::month(m), std::chrono::day(d)};
    // Numbers that parse may still name no day, such as 30 February; those end here as nullopt.
    if (!ymd.ok()) return std::nullopt;
    return std::chrono::sys_seconds(std::chrono::sys_days(ymd)).time_since_epoch().count();
}

HttpResponse tooMany() {
    auto r = HttpResponse::error(429, "too many requests; slow down");
    r.headers.emplace_back("Retry-After", "1");
    return r;
}

}  // namespace

// The store and the site are kept by reference and must outlive this object. The rank index and
// the answer cache get the same age limit, boardCacheMs.
Api::Api(Store& store, const StaticSite& site, ApiSettings settings, std::function<void()> jobQueued)
    : store_(store),
      site_(site),
      settings_(settings),
      jobQueued_(std::move(jobQueued)),
      byAddress_(settings.addressRate, settings.addressBurst),
      byToken_(settings.tokenRate, settings.tokenBurst),
      registrations_(settings.registerRate, settings.registerBurst),
      ranks_(store, std::chrono::milliseconds(settings.boardCacheMs)),
      boards_(std::chrono::milliseconds(settings.boardCacheMs)) {}

bool Api::loadBoards(std::string& error) {
    if (!ranks_.load(error)) return false;
    // Following starts only once the load has succeeded. The callback drops cached answers built
    // from older ranks; it holds `this`, so the Api must stay where it is while the index follows.
    ranks_.follow([this] { boards_.clear(); });
    return true;
}

std::string Api::utcDate(std::int64_t epochSeconds) {
    using namespace std::chrono;
    // Rounds down to whole days: second 86399 is still the first day of 1970, 86400 is the second.
    year_month_day d{floor<days>(sys_seconds(seconds(epochSeconds)))};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buffer;
}

// Outside /api/ the limit is 0, so beforeBody refuses a request for a site file that declares any
// body.
std::size_t Api::bodyLimit(const HttpRequest& request) const {
    if (!request.path.starts_with("/api/")) return 0;
    auto parts = segments(request.path);
    // The same path shape that route sends to submit. Change the two together, or replays fall
    // under the smaller JSON limit.
    if (parts.size() == 4 && parts[1] == "rounds" && parts[3] == "replay") return settings_.replayMaxBytes;
    return settings_.jsonMaxBytes;
}

// Refusals come in order: malformed or oversized requests first, so they spend nothing from the
// limiters, then the address, then the token or the registration allowance. nullopt lets the
// request go on to its body.
std::optional<HttpResponse> Api::beforeBody(const HttpRequest& request) {
    // Two credentials in one request: which one acts is not the client's to leave to chance.
    if (std::find(request.repeated.begin(), request.repeated.end(), "authorization") != request.repeated.end()) {
        auto r = HttpResponse::error(400, "send one Authorization header");
        // The body has not been read, so its bytes would be taken for the next request if the
        // connection stayed open.
        r.close = true;
        return r;
    }
    // This sees only a declared length. A request without one passes here, so whoever reads the
    // body has to apply bodyLimit as well.
    if (request.contentLength && *request.contentLength > bodyLimit(request)) {
        auto r = HttpResponse::error(413, "the body is larger than " + std::to_string(bodyLimit(request)) + " bytes");
        r.close = true;
        return r;
    }
    if (!request.path.starts_with("/api/")) return std::nullopt;
    if (!byAddress_.allow(request.peer)) return tooMany();
    std::string auth = request.header("authorization");
    // The prefix covers both asking for a round and sending in its replay, so the two draw on one
    // allowance.
    bool spends = request.method == "POST" && request.path.starts_with("/api/rounds");
    // Only a token's own shape is a bucket's key: a flood of made-up long tokens must not fill the limiter.
    bool token = auth.starts_with("Bearer ") && isHex(std::string_view(auth).substr(7), 64);
    // Only the token's shape is known at this point; whether it belongs to a player is settled
    // later, in authenticate.
    if (spends && token && !byToken_.allow(auth.substr(7))) return tooMany();
    if (request.method == "POST" && request.path == "/api/players" && !registrations_.allow(request.peer)) {
        return tooMany();
    }
    return std::nullopt;
}

// A bare "/api" also goes to route, where it matches nothing and gets the JSON 404 instead of a
// site file.
HttpResponse Api::handle(const HttpRequest& request) {
    if (!request.path.starts_with("/api/") && request.path != "/api") return site_.serve(request);
    return route(request);
}

// Must agree with what the handlers do: a path listed here that reads the store would make its
// caller wait on the database. With boardCacheMs at 0 board answers are not kept, so they do not
// count; the daily call needs only the clock.
bool Api::answersFromMemory(const HttpRequest& r) const {
    if (!r.path.starts_with("/api/") && r.path != "/api") return true;  // the site's files
    if (settings_.boardCacheMs <= 0 || (r.method != "GET" && r.method != "HEAD")) return false;
    return r.path == "/api/board" || r.path == "/api/board/around" || r.path == "/api/daily";
}

// The first part is "api" for whatever handle passes on, so matching starts at p[1]. The size is
// tested first in each line, which keeps the indexing in range. A known path with the wrong method
// also ends in the 404.
HttpResponse Api::route(const HttpRequest& r) {
    auto p = segments(r.path);
    const bool get = r.method == "GET" || r.method == "HEAD", post = r.method == "POST";  // HEAD: GET's head
    if (p.size() == 2 && p[1] == "players" && post) return registerPlayer(r);
    if (p.size() == 3 && p[1] == "players" && p[2] == "me" && get) return me(r);
    if (p.size() == 2 && p[1] == "rounds" && post) return newRound(r);
    if (p.size() == 4 && p[1] == "rounds" && p[3] == "replay" && post) return submit(r, p[2]);
    if (p.size() == 3 && p[1] == "submissions" && get) return submissionStatus(r, p[2]);
    if (p.size() == 2 && p[1] == "board" && get) return board(r, false);
    if (p.size() == 3 && p[1] == "board" && p[2] == "around" && get) return board(r, true);
    if (p.size() == 4 && p[1] == "entries" && p[3] == "replay" && get) return entryReplay(p[2]);
    if (p.size() == 2 && p[1] == "daily" && get) {
        return HttpResponse::json(200, dump({{"date", utcDate(nowSeconds())}}));
    }
    return HttpResponse::error(404, "no such API call");
}

// The token is looked up by its SHA-256, the form registerPlayer hands to the store. Missing,
// malformed and unknown tokens all give nullopt, so callers answer them with the same 401.
std::optional<Player> Api::authenticate(const HttpRequest& request) {
    std::string auth = request.header("authorization");
    if (!auth.starts_with("Bearer ") || !isHex(std::string_view(auth).substr(7), 64)) return std::nullopt;
    return store_.playerByToken(sha256Hex(auth.substr(7)));
}

HttpResponse Api::registerPlayer(const HttpRequest& request) {
    // With exceptions switched off, broken JSON comes back as a discarded value, which the next
    // line tests before it touches any field.
    auto body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("name") || !body["name"].is_string()) {
        return HttpResponse::error(400, "send {\"name\": \"...\"}");
    }
    std::string name = body["name"].get<std::string>();
    NameCheck check = checkDisplayName(name);
    if (!check.ok) return HttpResponse::error(422, check.reason);
    // 32 random bytes written as 64 hex digits, the length authenticate and beforeBody insist on.
    // An empty string means the random source failed, and no account may be made with it.
    std::string token = randomHex(32);
    if (token.empty()) return HttpResponse::error(500, "no randomness available");
    std::int64_t id = 0;
    switch (store_.registerPlayer(name, check.key, sha256Hex(token), nowSeconds(), id)) {
        case RegisterOutcome::Created:
            break;
        case RegisterOutcome::NameTaken:
            return HttpResponse::error(409, "that name, or one like it, is taken");
        case RegisterOutcome::Error:
            return storageError();
    }
    // The only answer that carries the token. The store was given just its hash, so it cannot be
    // read back later.
    return HttpResponse::json(201, dump({{"player", id}, {"name", name}, {"token", token}}));
}

HttpResponse Api::me(const HttpRequest& request) {
    auto player = authenticate(request);
    if (!player) return HttpResponse::error(401, "unknown or missing token");
    // A pair: the player's progress first, the moves second.
    auto held = store_.progress(player->id);
    if (!held) return HttpResponse::error(500, "storage error");
    return HttpResponse::json(200, dump({{"player", player->id},
                                         {"name", player->name},
                                         {"progress", held->first.toJson()},
                                         {"moves", held->second}}));
}

// The seed depends on the secret and the date alone, so all players share a day's round as long as
// the store returns the same secret. The random value passed in is only an offer to the store.
std::optional<std::uint32_t> Api::dailySeed(const std::string& date) {
    auto secret = store_.sharedSecret("daily_secret", randomHex(32));
    if (!secret || secret->empty()) return std::nullopt;
    return hmacSeed(*secret, date);
}

HttpResponse Api::newRound(const HttpRequest& request) {
    auto player = authenticate(request);
    if (!player) return HttpResponse::error(401, "unknown or missing token");
    bool daily = false;
    // No body, or an object without "daily", asks for a normal round.
    if (!request.body.empty()) {
        auto body = json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return HttpResponse::error(400, "the body is not a JSON object");
        if (body.contains("daily")) {
            if (!body["daily"].is_boolean()) return HttpResponse::error(400, "daily is true or false");
            daily = body["daily"].get<bool>();
        }
    }
    // The clock is read once, so a request at midnight cannot get one day's date and the next
    // day's issue time.
    std::int64_t now = nowSeconds();
    // 16 random bytes make the 32 hex digits submit expects in a round id. An empty dailyDate
    // marks a normal round; a daily one has its random seed replaced just below.
    Round round{randomHex(16), player->id, randomSeed(), daily ? utcDate(now) : std::string(), now};
    if (daily) {
        auto seed = dailySeed(round.dailyDate);
        if (!seed) return storageError();
        round.seed = *seed;
    }
    if (round.id.empty()) return HttpResponse::error(500, "no randomness available");
    RoundTerms terms;
    switch (store_.issueRound(round, now, settings_.openRounds, settings_.roundTtlSeconds, terms)) {
        case IssueOutcome::Issued:
            break;
        case IssueOutcome::TooManyOpen: {
            // An issued round spends its seed whether or not it comes back: a player cannot hold more than a few
            // openings to choose from.
            auto r = HttpResponse::error(429, "too many rounds open; submit one or let one expire");
            r.headers.emplace_back("Retry-After", std::to_string(terms.retryAfter));
            return r;
        }
        case IssueOutcome::Error:
            return storageError();
    }
    // The start a ranked round must have: a daily round the new-player record's coins and stocks at level 0, a
    // normal round the progress the server vouches for once the player's earlier rounds are verified.
    json start = daily ? Progress::newPlayer().toJson() : terms.start.toJson();
    if (daily) start["startLevel"] = 0;
    // "start" is where this round begins, "progress" is the player's own standing. They are equal
    // for a normal round and may differ for a daily one.
    json out = {{"round", round.id},      {"seed", round.seed}, {"daily", daily},
                {"ranked", terms.ranked}, {"start", start},     {"progress", terms.start.toJson()},
                {"moves", terms.moves}};
    if (daily) out["date"] = round.dailyDate;
    return HttpResponse::json(201, dump(out));
}

HttpResponse Api::submit(const HttpRequest& request, const std::string& roundId) {
    auto player = authenticate(request);
    if (!player) return HttpResponse::error(401, "unknown or missing token");
    // A missing score becomes an empty string, which parseCount refuses, so it gets the same 400
    // as a malformed one.
    auto claimed = parseCount(request.query.count("score") ? request.query.at("score") : std::string());
    if (!claimed || *claimed > INT32_MAX) return HttpResponse::error(400, "give the claimed score as ?score=N");
    // An id of the wrong shape is answered like an unknown one, without asking the store.
    if (!isHex(roundId, 32)) return HttpResponse::error(404, "no such round");
    auto round = store_.round(roundId);
    if (!round) return HttpResponse::error(404, "no such round");
    if (round->player != player->id) return HttpResponse::error(403, "this round was issued to another player");
    // A round exactly roundTtlSeconds old is still taken. entryReplay relies on the same lifetime
    // to decide when a daily replay may be shown, so the two must change together.
    if (nowSeconds() - round->issuedAt > settings_.roundTtlSeconds)
        return HttpResponse::error(410, "the round expired");
    if (request.body.empty()) return HttpResponse::error(400, "the body is the replay; it is empty");
    if (request.body.size() > settings_.replayMaxBytes) return HttpResponse::error(413, "the replay is too large");
    // The body's hash goes along so that the same replay sent twice can be told from a different
    // one for the same round: Duplicate in the first case, AlreadySubmitted in the second.
    SubmitResult result =
        store_.submit(*round, *claimed, request.body, sha256Hex(request.body), settings_.queueCap, nowSeconds());
    switch (result.outcome) {
        case SubmitOutcome::Queued:
            // Called only for a newly queued submission; a duplicate adds no work.
            jobQueued_();
            break;
        case SubmitOutcome::Duplicate:
            // A client that lost the first answer can send again and gets the submission's present
            // status, with 200 in place of 202.
            return submissionStatus(request, std::to_string(result.submission));
        case SubmitOutcome::AlreadySubmitted:
            return HttpResponse::error(409, "this round was already submitted with another replay");
        case SubmitOutcome::QueueFull: {
            auto r = HttpResponse::error(503, "the verification queue is full; try again shortly");
            r.headers.emplace_back("Retry-After", "5");
            return r;
        }
        case SubmitOutcome::Error:
            return storageError();
    }
    return HttpResponse::json(202, dump({{"submission", result.submission}, {"round", roundId}, {"status", "queued"}}));
}

HttpResponse Api::submissionStatus(const HttpRequest& request, const std::string& id) {
    auto player = authenticate(request);
    if (!player) return HttpResponse::error(401, "unknown or missing token");
    auto number = parseCount(id);
    auto s = number ? store_.submission(*number) : std::nullopt;
    // Another player's submission gets the same 404 as one that does not exist, so the answer does
    // not tell which ids are in use.
    if (!s || s->player != player->id) return HttpResponse::error(404, "no such submission");
    json out = {{"submission", s->id}, {"round", s->round}, {"status", s->status}, {"claimed", s->claimed}};
    // The refresh runs only when the index does not yet cover this entry, so repeated polls of a
    // settled submission normally cost nothing extra.
    if (s->status == "accepted") {
        // Whoever learns that the round is on the board finds it on this server's board too.
        if (!ranks_.covers(s->player, s->score, s->id) && ranks_.refresh()) boards_.clear();
    }
    if (s->status == "accepted" || s->status == "unranked") {
        out["score"] = s->score;
        out["tier"] = s->tier;
    }
    // An entry's id is its submission's id, the one entryReplay takes. An unranked result has a
    // score and a tier but no entry.
    if (s->status == "accepted") out["entry"] = s->id;
    if (s->status == "rejected" || s->status == "unranked") out["reason"] = s->reason;
    if (s->end) {
        out["progress"] = s->end->toJson();
        out["moves"] = s->moves;
    }
    return HttpResponse::json(200, dump(out));
}

HttpResponse Api::board(const HttpRequest& request, bool around) {
    // The fallback stands in only for an absent parameter. One given empty, as in "date=", stays
    // empty and fails the checks below.
    auto value = [&](const char* key, const char* fallback) {
        auto it = request.query.find(key);
        return it == request.query.end() ? std::string(fallback) : it->second;
    };
    std::string kind = value("board", "alltime");
    if (kind != "alltime" && kind != "daily") return HttpResponse::error(400, "board is alltime or daily");
    // The all-time board goes by an empty date, here and in the rank index.
    std::string date = kind == "daily" ? value("date", utcDate(nowSeconds()).c_str()) : std::string();
    // Digits and dashes only, so a date cannot bring a "/" into the cache key built below.
    if (kind == "daily" && (date.size() != 10 || date.find_first_not_of("0123456789-") != std::string::npos)) {
        return HttpResponse::error(400, "date is YYYY-MM-DD");
    }
    auto limit = parseCount(value(around ? "span" : "limit", around ? "5" : "10"));
    // A span of 0 is allowed and means the player's own row alone; a plain board needs at least
    // one row.
    if (!limit || *limit < (around ? 0 : 1) || *limit > settings_.boardMaxLimit) {
        return HttpResponse::error(400, "limit is 1 to " + std::to_string(settings_.boardMaxLimit));
    }
    std::optional<std::int64_t> player;
    if (around) {
        player = parseCount(value("player", ""));
        if (!player) return HttpResponse::error(400, "give player=ID");
    }
    // Must come before the fetch, or an answer made from the older ranks could still be served.
    if (ranks_.freshen()) boards_.clear();
    // The key has to hold everything boardAnswer depends on, or two different questions would
    // share an answer. The top ten of all time is "board/alltime//0/10".
    std::string key = std::string(around ? "around/" : "board/") + kind + "/" + date + "/" +
                      std::to_string(player.value_or(0)) + "/" + std::to_string(*limit);
    // The lambda may capture by reference because fetch runs it before returning. It always yields
    // a value, which is why the result is dereferenced without a test.
    auto text = boards_.fetch(
        key, [&] { return std::optional<std::string>(boardAnswer(kind, date, around, player.value_or(0), *limit)); });
    return HttpResponse::json(200, std::move(*text));
}

// Ranks and entries come from the boards in memory: O(log n) to find the first, then one step per entry.
std::string Api::boardAnswer(const std::string& kind, const std::string& date, bool around, std::int64_t player,
                             std::int64_t limit) {
    // Ranks count from 1 and both ends are included, so a limit of 10 asks for 1 to 10.
    std::int64_t first = 1, last = limit, rank = 0;
    json out = {{"board", kind}};
    if (kind == "daily") out["date"] = date;
    if (around) {
        rank = ranks_.rank(date, player);
        out["player"] = player;
        out["rank"] = rank;
        // Rank 20 with a span of 5 gives 15 to 25, eleven rows. Rank 3 gives 1 to 8: the rows cut
        // off at the top are not made up below.
        first = std::max<std::int64_t>(1, rank - limit);
        last = rank + limit;
    }
    json entries = json::array();
    // Rank 0 means the player is not on this board. Without this test the range would be 1 to the
    // span, and the leaders would appear as the player's neighbours.
    if (!around || rank > 0) {
        for (const auto& e : ranks_.range(date, first, last)) entries.push_back(entryJson(e));
    }
    out["entries"] = std::move(entries);
    return dump(out);
}

// Needs no token: replays on the board are open to everyone, daily ones after a wait.
HttpResponse Api::entryReplay(const std::string& id) {
    auto number = parseCount(id);
    auto replay = number ? store_.entryReplay(*number) : std::nullopt;
    if (!replay) return HttpResponse::error(404, "no such entry");
    // Everyone plays the same daily round: its replays, which show how to play it, wait until no round of that day
    // can still be submitted (the day's end, UTC, and a round's lifetime after it).
    const std::string& day = replay->second;
    if (!day.empty()) {
        auto closes = dayStart(day);
        // `closes` holds the day's first second, so 86400 is added to reach its end. With the
        // default lifetime of 21600 the replays open 108000 seconds after the day began, at 06:00
        // UTC the next day. A date that cannot be read keeps the replay closed.
        if (!closes || nowSeconds() < *closes + 86400 + settings_.roundTtlSeconds) {
            return HttpResponse::error(403,
                                       "a daily round's replays are published once its day (UTC) is over and "
                                       "its rounds have expired");
        }
    }
    HttpResponse r;
    r.contentType = "application/octet-stream";
    r.body = std::move(replay->first);
    // The id has passed parseCount, so no quote or line break can get into the header.
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"tierup-" + id + ".replay\"");
    // Only this success may be cached; the refusals above return earlier, without the header, so a
    // client can ask again once the day has closed.
    r.headers.emplace_back("Cache-Control", "public, max-age=86400, immutable");
    return r;
}

}  // namespace server
