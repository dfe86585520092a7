// The game-services package of a shared board: a score server signs the player in, issues each round's seed,
// takes each round's replay as its score, and serves the boards.
//
// Model. Everything goes through the front end's HttpClient, whose answers arrive at a later tick on the main
// thread; the package never blocks. Sign-in resumes the player from the token kept under kTokenKey
// (GET /api/players/me) or registers the display name (POST /api/players); the sign-in change event is raised
// only by an answer, so an attempt made offline leaves the registered state as it was, and a stored token is
// tried again every kRetrySeconds until the server answers. While signed in the package keeps one issued round
// of each kind (normal and daily) in hand, so a round starts at once: claimRound() takes it for the round about to
// start (its record names it) and roundSeed() deals that round from it and asks for the next. A round's start is
// the server's to vouch for (docs/server-api.md): when every round of the player has been settled, the round
// claimed starts from the progress the server last said it holds; before that it starts from where the player's
// previous round ended, which the server checks in order. A submitted score waits for its round's record
// (roundRecorded(), from the front end's recorder, in the same tick or before); the pair goes into the outbox under
// kOutboxKey, which survives restarts, and is sent (POST /api/rounds/{round}/replay) and its verdict polled one at a
// time. A submission the server did not answer stays in the outbox and is sent again later; one it refused leaves with
// its reason. A submission that did not settle goes behind the others, so one the server keeps failing on (or a verdict
// that is slow to come) never holds up the rounds after it; one the server failed on kServerErrorsMost times leaves,
// refused. A record over the server's size cap (413) can never be taken: it leaves at once, with that reason.
//
// The token is a secret: it is never logged, never part of a record (the "server." keys are left out of every
// record's snapshot) and never shown. It is kept in the preference store, which is a file of the player's own;
// see the desktop front end for the file's access rights.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/pref_store.h"
#include "platform/replay.h"
#include "platform/services.h"

namespace tu {

class ServerGameServices final : public GameServicesPackage, public TickedService {
public:
    static constexpr const char* kTokenKey = "server.token";
    static constexpr const char* kOutboxKey = "server.outbox";
    static constexpr const char* kWatchKey = "server.watch";  // the replay last fetched to watch, in hex
    static constexpr float kPollSeconds = 0.5f;               // between two looks at a submission's verdict
    static constexpr float kRetrySeconds = 5;                 // after the server did not answer, or asked us to wait
    static constexpr int kNameAttempts = 4;                   // registrations tried when the display name is taken
    /// How long a submission the server keeps putting off ("later": 503, no answer) is kept before it leaves.
    static constexpr int64_t kOutboxKeepSeconds = 7 * 24 * 3600;
    static constexpr int kServerErrorsMost = 5;  // a server's own failures (5xx) on one submission before it leaves

    struct Entry {
        int64_t rank = 0, entry = 0, player = 0, score = 0, tier = 0, at = 0;
        std::string name;
    };
    struct Boards {
        std::vector<Entry> alltime, daily, around;
        int64_t rank = 0;  // the player's all-time rank; 0 when not on the board
        std::string date;  // the daily board's UTC date
    };
    /// What became of a finished round's submission.
    struct Result {
        std::string round;
        int64_t claimed = 0;
        std::string status;  // "accepted", "rejected", "unranked" (verified but not ranked, or no issued round)
                             // or "queued" while pending
        int64_t score = 0, entry = 0;
        std::string reason;
    };

    /// store: nullptr means the process's store at each use.
    ServerGameServices(HttpClient& http, std::string displayName, PrefStore* store = nullptr);

    void initialise(bool cloudSave, bool autoSignIn, bool autoCloudLoad) override;
    void signIn(bool autoCloudLoad) override;
    void signOut() override;
    int subscribeSignedInChanged(std::function<void(bool)> fn) override { return changed_.subscribe(std::move(fn)); }
    void unsubscribeSignedInChanged(int id) override { changed_.unsubscribe(id); }
    void submitScore(int64_t score) override;
    void showLeaderboard() override;
    int64_t roundSeed(bool daily) override;
    ClaimedRound claimRound(bool daily) override;
    bool hasSharedBoard() override { return true; }
    void tick() override;

    /// The record of the round that just ended, from the front end's recorder.
    void roundRecorded(const Replay& r);

    // --- for the board screen and the front ends ---
    bool signedIn() const { return signedIn_; }
    int64_t playerId() const { return playerId_; }
    const std::string& playerName() const { return name_; }
    bool leaderboardShown() const { return shown_; }
    void closeLeaderboard() { shown_ = false; }
    void refreshBoards();
    const Boards& boards() const { return boards_; }
    /// The latest results, newest last (at most kResultsKept).
    const std::deque<Result>& results() const { return results_; }
    size_t outboxSize() const { return outbox_.size(); }
    /// Fetches an entry's replay into the store (kWatchKey) to be watched, then hands its bytes to `fetched`
    /// when given (on the main thread, in the tick the answer arrives).
    void fetchReplay(int64_t entry, std::function<void(const std::vector<uint8_t>&)> fetched = nullptr);
    /// The replay fetched last, when one was.
    std::optional<std::vector<uint8_t>> fetchedReplay() const;
    int64_t fetchedEntry() const { return fetchedEntry_; }
    /// What the last "watch" came to when it did not come to a replay ("" otherwise), for the board screen.
    const std::string& watchNote() const { return watchNote_; }
    void setWatchNote(std::string note) { watchNote_ = std::move(note); }
    /// A round of that kind is in hand, so a round started now is ranked at once.
    bool roundInHand(bool daily) const { return held_[daily].has_value(); }

    static constexpr size_t kResultsKept = 10;

private:
    struct Issued {
        std::string id;
        int64_t seed = 0;
        bool daily = false;
        std::vector<std::pair<std::string, int64_t>> start;  // the saved record's fields a daily round starts from
    };
    /// The player's progress as the server last said it vouches for it, and how often it had moved then.
    struct Vouched {
        std::vector<std::pair<std::string, int64_t>> fields;
        int64_t moves = -1;
    };
    struct Outgoing {
        std::string round;
        int64_t claimed = 0;
        std::string replay;      // hex
        int64_t submission = 0;  // 0 until the server acknowledged it
        int serverErrors = 0;    // answers 500, 502, 504 … to sending it
        int64_t queuedAt = 0;    // seconds since 1970 (the system clock): when it joined the outbox
    };

    PrefStore& store() const;
    void attemptSignIn();
    void resume(const std::string& token);
    void registerName(int attempt);
    void signedInAs(const std::string& body);
    void prefetch(bool daily);
    void pairRecord();
    void loadOutbox();
    void saveOutbox();
    void pump();
    void sendFront();
    void pollFront();
    void finishFront(Result r);
    void putFrontBack(const HttpReply& r, bool sending);
    void addResult(Result r);
    void fetchBoard(const std::string& target, std::vector<Entry>& into);
    void heard(const std::string& body);  // an answer that says what the server vouches for
    void queueRecord(const Issued& round, int64_t claimed, const std::string& hex);

    HttpClient& http_;
    std::string wanted_;  // the display name asked for
    PrefStore* store_;
    ServiceEvent<bool> changed_;
    std::string token_;
    std::string name_;
    int64_t playerId_ = 0;
    bool signedIn_ = false, signingIn_ = false, wantSignIn_ = false;
    float signRetry_ = 0;
    std::optional<Issued> held_[2];  // [daily]
    bool fetching_[2] = {false, false};
    float fetchRetry_[2] = {0, 0};
    std::optional<Issued> next_;     // claimed for the round about to start (claimRound), not yet dealt
    std::optional<Issued> current_;  // the round in play
    Vouched vouched_;
    std::optional<int64_t> wantScore_;
    std::optional<std::pair<Issued, std::string>> recorded_;  // the ended round's record (hex), not yet paired
    std::vector<Outgoing> outbox_;
    bool outboxLoaded_ = false, busy_ = false;
    float wait_ = 0;
    std::deque<Result> results_;
    Boards boards_;
    bool shown_ = false;
    int64_t fetchedEntry_ = 0;
    std::string watchNote_;
};

/// Bytes as lower-case hex, and back (nullopt when `hex` is not hex).
std::string toHex(const std::string& bytes);
std::optional<std::string> fromHex(const std::string& hex);

}  // namespace tu
