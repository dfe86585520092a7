// The game-services package of a shared board: sign-in, issued rounds, replay submissions and boards.
#include "services/server_game_services.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"

namespace tu {

namespace {

using nlohmann::json;

// Signs a player in to an HTTP server, keeps issued rounds ready to play, and submits finished
// rounds with their replays and scores. Signing in prefetches a normal and a daily round;
// claimRound and roundSeed hand them out, and pairRecord joins a round's record with its score and
// queues both in an outbox. pump works on the front of that outbox, one request at a time, sending
// it first and then polling for a verdict. tick runs the retry timers and calls pump, so it must
// run regularly. Token and outbox live in the preference store, so unsent rounds survive a
// restart.
json parse(const std::string& body) { return json::parse(body, nullptr, false); }

// Returns 0 for a missing key or a non-integer. find on a value that is not an object gives end(),
// so the discarded result of a failed parse can be passed in directly. Callers rely on 0 meaning
// absent, as with submission numbers.
int64_t intOf(const json& j, const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::string textOf(const json& j, const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The server's refusal, or what stands for it when the answer is not the server's JSON.
std::string refusal(const HttpReply& r) {
    std::string why = textOf(parse(r.body), "error");
    return why.empty() ? "the server answered " + std::to_string(r.status) : why;
}

// No answer, or one that says "later" (a body that came too slowly may come faster another time): the request is
// worth sending again as it is.
bool transient(const HttpReply& r) {
    // Status 0 stands for no reply at all. A 404 or 422, by contrast, would be the same next time
    // and is not transient.
    return r.status == 0 || r.status == 408 || r.status == 429 || r.status == 503 || r.status >= 500;
}

// Why the server refused a submission, in the player's terms where the server's would not do.
std::string submissionRefusal(const HttpReply& r) {
    if (r.status == 413) return "the round's record is larger than the server takes";
    return refusal(r);
}

// The system clock is used because the queue time is stored and compared again after a restart,
// which a steady clock would not allow.
int64_t wallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The server's own retry time takes precedence; without one the default delay applies.
float retryDelay(const HttpReply& r) {
    return r.retryAfter > 0 ? float(r.retryAfter) : ServerGameServices::kRetrySeconds;
}

}  // namespace

std::string toHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: a byte above 127 in a signed char would shift to a negative
    // index. The byte 63 gives 3 and 15, hence "3f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Reverses toHex and accepts lower-case digits only. An odd length or a foreign character gives
// nullopt, while an empty string is valid and gives empty bytes.
std::optional<std::string> fromHex(const std::string& hex) {
    auto nibble = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
    }
    return out;
}

ServerGameServices::ServerGameServices(HttpClient& http, std::string displayName, PrefStore* store)
    : http_(http), wanted_(std::move(displayName)), store_(store) {}

PrefStore& ServerGameServices::store() const { return store_ ? *store_ : prefs(); }

// ---- sign-in -----------------------------------------------------------------------------------------------

void ServerGameServices::initialise(bool, bool autoSignIn, bool) {
    // Stored submissions are loaded even without automatic sign-in; pump holds them until the
    // player is signed in.
    loadOutbox();
    if (autoSignIn) attemptSignIn();
}

void ServerGameServices::signIn(bool) { attemptSignIn(); }

void ServerGameServices::signOut() {
    // The token stays: a name is the player's for good, and signing in again resumes it.
    signedIn_ = false;
    // Stops tick from starting another attempt when a retry timer left by an earlier failure runs
    // out.
    wantSignIn_ = false;
    // The flag above changes at once, but subscribers are told later through the main-thread
    // queue.
    postToMainThread([this] { changed_.fire(false); });
}

// Resumes with the stored token when there is one and registers a name otherwise. A call during a
// running attempt just records the wish, so two registrations do not overlap.
void ServerGameServices::attemptSignIn() {
    wantSignIn_ = true;
    if (signingIn_) return;
    PrefStore& s = store();
    token_ = s.hasKey(kTokenKey) ? s.getString(kTokenKey) : std::string();
    if (token_.empty())
        registerName(0);
    else
        resume(token_);
}

// Asks the server who the token belongs to. Only a 401 discards the token; other failures keep it
// and set a timer for another attempt.
void ServerGameServices::resume(const std::string& token) {
    signingIn_ = true;
    HttpRequest req;
    req.target = "/api/players/me";
    req.bearer = token;
    http_.send(req, [this](const HttpReply& r) {
        signingIn_ = false;
        if (r.status == 200) return signedInAs(r.body);
        if (r.status == 401) {
            // The server does not know the token (its database was replaced): a new registration.
            logWarning("[ServerGameServices] the stored sign-in is unknown to the server; registering anew");
            store().deleteKey(kTokenKey);
            // The deletion is flushed before registering, so a restart in between does not bring
            // the rejected token back.
            store().flush();
            token_.clear();
            return registerName(0);
        }
        logLine("[ServerGameServices] sign-in: no answer from the server (" + std::to_string(r.status) + ")");
        signRetry_ = kRetrySeconds;  // an offline start: a stored player is resumed once the server answers
    });
}

void ServerGameServices::registerName(int attempt) {
    std::string name = wanted_;
    if (attempt > 0) {
        // The name (or a look-alike) is taken, or not allowed: a numbered one of the player's own.
        std::random_device rd;
        // The number lies between 1000 and 9999. A wanted name "Ann" is tried as is, then as
        // something like "Ann 4821", and from the next attempt on as "Player 4821" with a fresh
        // number.
        name = (attempt == 1 ? wanted_ : std::string("Player")) + " " + std::to_string(1000 + rd() % 9000);
    }
    signingIn_ = true;
    HttpRequest req;
    req.method = "POST";
    req.target = "/api/players";
    req.contentType = "application/json";
    req.body = json{{"name", name}}.dump();
    http_.send(req, [this, attempt](const HttpReply& r) {
        signingIn_ = false;
        json j = parse(r.body);
        // A 201 without a token does not count as success, since nothing could authorise later
        // requests.
        if (r.status == 201 && !textOf(j, "token").empty()) {
            token_ = textOf(j, "token");
            store().setString(kTokenKey, token_);
            store().flush();
            return signedInAs(r.body);
        }
        // Only a taken or disallowed name leads to another try, and attempt + 1 keeps the
        // numbering below kNameAttempts.
        if ((r.status == 409 || r.status == 422) && attempt + 1 < kNameAttempts) return registerName(attempt + 1);
        logLine("[ServerGameServices] registration failed: " + (r.status ? refusal(r) : std::string("offline")));
    });
}

// Both the resume and the registration path end here. The flag must be set before prefetch and
// pump, which return at once while signed out.
void ServerGameServices::signedInAs(const std::string& body) {
    heard(body);
    json j = parse(body);
    playerId_ = intOf(j, "player");
    name_ = textOf(j, "name");
    signedIn_ = true;
    signRetry_ = 0;
    logLine("[ServerGameServices] signed in as " + name_);
    changed_.fire(true);
    prefetch(false);
    prefetch(true);
    pump();
}

// ---- rounds ------------------------------------------------------------------------------------------------

void ServerGameServices::prefetch(bool daily) {
    // Being signed out sets no timer here; signedInAs asks for both kinds again.
    if (!signedIn_ || fetching_[daily] || held_[daily]) return;
    fetching_[daily] = true;
    HttpRequest req;
    req.method = "POST";
    req.target = "/api/rounds";
    req.contentType = "application/json";
    req.body = json{{"daily", daily}}.dump();
    req.bearer = token_;
    http_.send(req, [this, daily](const HttpReply& r) {
        fetching_[daily] = false;
        json j = parse(r.body);
        // Negative seeds are refused because roundSeed returns -1 for no issued round.
        if (r.status == 201 && !textOf(j, "round").empty() && intOf(j, "seed") >= 0) {
            held_[daily] = Issued{textOf(j, "round"), intOf(j, "seed"), daily, {}};
            // Start fields are flattened to integers, so true becomes 1 and false 0. Fields of
            // other types are passed over, and startLevel is left out.
            if (daily && j["start"].is_object())
                for (const auto& [field, value] : j["start"].items()) {
                    if (value.is_boolean())
                        held_[daily]->start.emplace_back(field, value.get<bool>() ? 1 : 0);
                    else if (value.is_number_integer() && field != "startLevel")
                        held_[daily]->start.emplace_back(field, value.get<int64_t>());
                }
            heard(r.body);
            return;
        }
        // Reached on failure alone; tick counts this down and calls prefetch again.
        fetchRetry_[daily] = retryDelay(r);
    });
}

// The answer's "progress" and "moves", when it has them: the newest word of the server wins.
void ServerGameServices::heard(const std::string& body) {
    json j = parse(body);
    auto it = j.find("progress");
    if (!j.is_object() || it == j.end() || !it->is_object() || !j.contains("moves")) return;
    int64_t moves = intOf(j, "moves");
    // Replies can arrive out of order, so one with fewer moves is older and is ignored. After 12
    // moves, a reply with 9 changes nothing, while another with 12 replaces the fields.
    if (moves < vouched_.moves) return;
    Vouched v;
    v.moves = moves;
    for (const auto& [field, value] : it->items()) {
        if (value.is_boolean())
            v.fields.emplace_back(field, value.get<bool>() ? 1 : 0);
        else if (value.is_number_integer())
            v.fields.emplace_back(field, value.get<int64_t>());
    }
    // The new state is built completely and then swapped in, so fields missing from the newest
    // reply do not linger.
    vouched_ = std::move(v);
}

// Reserves the round about to be played without starting it; roundSeed later makes it current.
// Calling again for the same kind returns the same round, and an empty result means none was
// ready.
ClaimedRound ServerGameServices::claimRound(bool daily) {
    if (next_ && next_->daily != daily) {
        // The player switched kind before starting: the reserved round goes back to its slot, or
        // is dropped if a newer one already sits there.
        if (!held_[next_->daily]) held_[next_->daily] = next_;
        next_.reset();
    }
    if (!next_) {
        next_ = held_[daily];
        held_[daily].reset();
        // The slot was just emptied, so its replacement is requested now and can be ready by the
        // next round.
        prefetch(daily);
    }
    if (!next_) return {};
    ClaimedRound claimed{next_->id, {}};
    // Only with nothing of the player's still on its way to the server is its last word the state this round's
    // start is checked against; otherwise the round goes on from where the player's previous one ended. (A round
    // left by Home is not sent: what it changed is not the server's.) A daily round starts where the server fixed it
    // for everyone.
    bool settled = outbox_.empty() && !recorded_;
    if (daily)
        claimed.start = next_->start;
    else if (settled && vouched_.moves >= 0)
        claimed.start = vouched_.fields;
    return claimed;
}

// Starts a round and returns its seed, or -1 when no issued round is at hand; such a round can be
// played but not submitted.
int64_t ServerGameServices::roundSeed(bool daily) {
    // A new round: whatever the last one left unpaired belongs to no submission now.
    wantScore_.reset();
    recorded_.reset();
    if (next_ && next_->daily == daily) {
        current_ = next_;  // the round claimed before this world was built, which its record names
        next_.reset();
    } else {
        // No matching claim was made, so the held round is taken directly, even when the slot is
        // empty.
        current_ = held_[daily];
        held_[daily].reset();
        prefetch(daily);
    }
    return current_ ? current_->seed : -1;
}

// Turns a lost round into a submission half: the encoded replay, kept with the issued round it
// belongs to. The score is the other half, and whichever arrives second triggers the queueing.
void ServerGameServices::roundRecorded(const Replay& r) {
    if (r.header.end != ReplayEnd::Lost) return;  // left by Home: nothing to submit
    if (!current_) {
        if (wantScore_) addResult({"", *wantScore_, "unranked", 0, 0, "the round was not issued by the server"});
        wantScore_.reset();
        return;
    }
    std::vector<uint8_t> bytes = encodeReplay(r);
    std::string hex = toHex(std::string(bytes.begin(), bytes.end()));
    recorded_.emplace(*current_, std::move(hex));
    // Cleared so that a second record cannot be filed under the same issued round.
    current_.reset();
    pairRecord();
}

void ServerGameServices::queueRecord(const Issued& round, int64_t claimed, const std::string& hex) {
    // Must precede the push: saveOutbox rewrites the whole stored list, and stored rounds not yet
    // loaded would be lost.
    loadOutbox();
    outbox_.push_back({round.id, claimed, hex, 0, 0, wallSeconds()});
    // Saved before pump sends anything, so the round is on record even if the game ends during the
    // request.
    saveOutbox();
    addResult({round.id, claimed, "queued", 0, 0, ""});
    pump();
}

void ServerGameServices::submitScore(int64_t score) {
    wantScore_ = score;
    pairRecord();
}

// Does nothing until both halves are there, so record and score may come in either order.
void ServerGameServices::pairRecord() {
    if (!wantScore_ || !recorded_) return;
    // Record and score are taken out and cleared before queueing, so neither can be paired a
    // second time.
    auto [round, hex] = std::move(*recorded_);
    int64_t claimed = *wantScore_;
    recorded_.reset();
    wantScore_.reset();
    queueRecord(round, claimed, hex);
}

// ---- the outbox ----------------------------------------------------------------------------------------------

void ServerGameServices::loadOutbox() {
    // Runs once per service; a second load would add the stored submissions again.
    if (outboxLoaded_) return;
    outboxLoaded_ = true;
    PrefStore& s = store();
    if (!s.hasKey(kOutboxKey)) return;
    json j = parse(s.getString(kOutboxKey));
    if (!j.is_array()) {
        std::string aside = std::string(kOutboxKey) + ".unreadable";
        s.setString(aside, s.getString(kOutboxKey));
        logError("[ServerGameServices] the unsent submissions are unreadable; kept under " + aside);
        return;
    }
    // Entries without a round id or with a replay that is not valid hex are skipped. A missing
    // queue time becomes now, so the week allowed for sending starts afresh.
    for (const json& e : j)
        if (e.is_object() && !textOf(e, "round").empty() && fromHex(textOf(e, "replay")))
            outbox_.push_back({textOf(e, "round"), intOf(e, "claimed"), textOf(e, "replay"), intOf(e, "submission"),
                               int(intOf(e, "errors")), intOf(e, "at") > 0 ? intOf(e, "at") : wallSeconds()});
}

void ServerGameServices::saveOutbox() {
    json j = json::array();
    for (const Outgoing& o : outbox_)
        j.push_back({{"round", o.round},
                     {"claimed", o.claimed},
                     {"replay", o.replay},
                     {"submission", o.submission},
                     {"errors", o.serverErrors},
                     {"at", o.queuedAt}});
    store().setString(kOutboxKey, j.dump());
    store().flush();
}

// The gate for the outbox: it needs a signed-in player, no request in flight and no wait running.
// Submission number 0 marks a round the server has not yet taken.
void ServerGameServices::pump() {
    if (!signedIn_ || busy_ || wait_ > 0 || outbox_.empty()) return;
    if (outbox_.front().submission == 0)
        sendFront();
    else
        pollFront();
}

void ServerGameServices::sendFront() {
    const Outgoing& o = outbox_.front();
    HttpRequest req;
    req.method = "POST";
    req.target = "/api/rounds/" + o.round + "/replay?score=" + std::to_string(o.claimed);
    req.contentType = "application/octet-stream";
    req.body = fromHex(o.replay).value_or(std::string());
    req.bearer = token_;
    // Set before send, so pump cannot start a second request, and the front element stays the one
    // this reply is about.
    busy_ = true;
    http_.send(req, [this](const HttpReply& r) {
        busy_ = false;
        if (outbox_.empty()) return;
        // The front is looked up anew, because rounds queued while the request was out may have
        // moved the elements.
        Outgoing& o = outbox_.front();
        json j = parse(r.body);
        // A number above 0 is required, since storing 0 would mark the round as unsent.
        if ((r.status == 202 || r.status == 200) && intOf(j, "submission") > 0) {
            o.submission = intOf(j, "submission");
            // Saving the number lets a restarted game go on polling instead of sending the replay
            // again.
            saveOutbox();
            wait_ = kPollSeconds;
        } else if (transient(r) || r.status == 401) {
            // A 401 is treated like a delay: the round stays queued and is not reported as
            // refused.
            putFrontBack(r, true);
        } else {
            finishFront({o.round, o.claimed, "rejected", 0, 0, submissionRefusal(r)});
        }
    });
}

void ServerGameServices::pollFront() {
    HttpRequest req;
    req.target = "/api/submissions/" + std::to_string(outbox_.front().submission);
    req.bearer = token_;
    busy_ = true;
    http_.send(req, [this](const HttpReply& r) {
        busy_ = false;
        if (outbox_.empty()) return;
        const Outgoing& o = outbox_.front();
        json j = parse(r.body);
        std::string status = textOf(j, "status");
        // These statuses are final. A 200 with another status means the verdict is still open, and
        // the branch below keeps the round for the next poll.
        if (r.status == 200 && (status == "accepted" || status == "rejected" || status == "unranked")) {
            heard(r.body);
            finishFront({o.round, o.claimed, status, intOf(j, "score"), intOf(j, "entry"), textOf(j, "reason")});
        } else if (r.status == 200 || transient(r) || r.status == 401) {
            putFrontBack(r, false);
        } else {
            finishFront({o.round, o.claimed, "rejected", 0, 0, refusal(r)});
        }
    });
}

// A submission that did not settle this time waits behind the others; one the server itself keeps failing to take
// leaves, refused, so it never comes round again and again.
void ServerGameServices::putFrontBack(const HttpReply& r, bool sending) {
    Outgoing& o = outbox_.front();
    // "Later" is kept through any number of answers, but not for ever: a week on, the round leaves.
    if (sending && wallSeconds() - o.queuedAt > kOutboxKeepSeconds)
        return finishFront({o.round, o.claimed, "rejected", 0, 0,
                            "the server did not take the round within a week (" + refusal(r) + ")"});
    // A 503 says the server is unavailable for now, so it does not count towards the error limit;
    // a 500 or 502 does.
    bool serverFault = r.status >= 500 && r.status != 503;
    if (sending && serverFault && ++o.serverErrors >= kServerErrorsMost)
        return finishFront(
            {o.round, o.claimed, "rejected", 0, 0,
             "the server failed to take the round " + std::to_string(o.serverErrors) + " times (" + refusal(r) + ")"});
    // A 200 here is an undecided poll and waits the polling interval; other replies wait the retry
    // delay.
    wait_ = r.status == 200 ? kPollSeconds : retryDelay(r);
    // Moving the front to the back keeps one slow round from blocking the rest: A, B, C becomes B,
    // C, A.
    if (outbox_.size() > 1) std::rotate(outbox_.begin(), outbox_.begin() + 1, outbox_.end());
    if (sending && serverFault) saveOutbox();  // the count survives a restart; the order need not
}

// Takes the result by value because callers build it from the front element, which the first line
// erases.
void ServerGameServices::finishFront(Result r) {
    outbox_.erase(outbox_.begin());
    saveOutbox();
    if (r.status == "rejected") logLine("[ServerGameServices] score refused: " + r.reason);
    addResult(std::move(r));
    // The boards are fetched again while they are shown, as the verdict may have changed them.
    if (shown_) refreshBoards();
    pump();
}

// Results without a round id belong to rounds the server did not issue, so they do not replace one
// another. The oldest lines drop out beyond kResultsKept.
void ServerGameServices::addResult(Result r) {
    // A round's later news replaces its earlier line.
    for (auto it = results_.begin(); it != results_.end(); ++it)
        if (!r.round.empty() && it->round == r.round) {
            results_.erase(it);
            break;
        }
    results_.push_back(std::move(r));
    while (results_.size() > kResultsKept) results_.pop_front();
}

// ---- the frame -----------------------------------------------------------------------------------------------

void ServerGameServices::tick() {
    float dt = rt().unscaledDeltaTime();
    // The timer fires once: the step that takes it to zero or below runs the attempt, and the
    // leading test then skips it until it is set again.
    if (signRetry_ > 0 && (signRetry_ -= dt) <= 0 && wantSignIn_ && !signedIn_) attemptSignIn();
    for (int d = 0; d < 2; ++d)
        if (fetchRetry_[d] > 0 && (fetchRetry_[d] -= dt) <= 0) prefetch(d == 1);
    if (wait_ > 0) wait_ -= dt;
    // Called after the countdown, so a wait that ends in this frame lets the next request go out
    // in the same frame.
    pump();
}

// ---- boards and replays --------------------------------------------------------------------------------------

void ServerGameServices::showLeaderboard() {
    shown_ = true;
    refreshBoards();
}

// The reply fills the given list later, so into must outlive the request; refreshBoards passes
// members of boards_. A failed reply leaves the previous list on display.
void ServerGameServices::fetchBoard(const std::string& target, std::vector<Entry>& into) {
    HttpRequest req;
    req.target = target;
    http_.send(req, [this, &into](const HttpReply& r) {
        json j = parse(r.body);
        if (r.status != 200 || !j.is_object()) return;
        // Rank and date are shared by the boards, so a reply that lacks one leaves the value set
        // by another.
        if (j.contains("rank")) boards_.rank = intOf(j, "rank");
        if (!textOf(j, "date").empty()) boards_.date = textOf(j, "date");
        into.clear();
        auto it = j.find("entries");
        if (it == j.end() || !it->is_array()) return;
        for (const json& e : *it)
            into.push_back({intOf(e, "rank"), intOf(e, "entry"), intOf(e, "player"), intOf(e, "score"),
                            intOf(e, "tier"), intOf(e, "at"), textOf(e, "name")});
    });
}

void ServerGameServices::refreshBoards() {
    fetchBoard("/api/board?board=alltime&limit=10", boards_.alltime);
    fetchBoard("/api/board?board=daily&limit=10", boards_.daily);
    // The neighbourhood board needs a player number, which is 0 if the server's sign-in reply gave
    // none.
    if (playerId_ > 0)
        fetchBoard("/api/board/around?board=alltime&player=" + std::to_string(playerId_) + "&span=2", boards_.around);
}

void ServerGameServices::fetchReplay(int64_t entry, std::function<void(const std::vector<uint8_t>&)> fetched) {
    HttpRequest req;
    req.target = "/api/entries/" + std::to_string(entry) + "/replay";
    // Clears the note of an earlier failure, so it is not shown against this request.
    watchNote_.clear();
    http_.send(req, [this, entry, fetched = std::move(fetched)](const HttpReply& r) {
        if (r.status != 200 || r.body.empty()) {
            watchNote_ = "The replay of entry " + std::to_string(entry) + " could not be fetched";
            logLine("[ServerGameServices] " + watchNote_ + " (" + std::to_string(r.status) + ")");
            return;
        }
        // Stored as hex because the preference value is text and the replay is binary. This
        // overwrites the previously fetched one, and fetchedReplay reads it back.
        store().setString(kWatchKey, toHex(r.body));
        store().flush();
        fetchedEntry_ = entry;
        if (fetched) fetched(std::vector<uint8_t>(r.body.begin(), r.body.end()));
    });
}

// Gives nullopt both when nothing has been stored and when the stored text is not valid hex.
std::optional<std::vector<uint8_t>> ServerGameServices::fetchedReplay() const {
    PrefStore& s = store();
    if (!s.hasKey(kWatchKey)) return std::nullopt;
    std::optional<std::string> bytes = fromHex(s.getString(kWatchKey));
    if (!bytes) return std::nullopt;
    return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace tu
