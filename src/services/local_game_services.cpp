// The desktop game's game-services package: a local player profile and a high-score board in the store.
#include "services/local_game_services.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace tu {

// Answers sign-in from a setting and keeps a local high-score board as JSON in the preference
// store. Sign-in and sign-out post their outcome to a queue, and tick delivers it, so the
// signed-in flag and the change event move together inside tick. A submitted score is merged into
// the stored board at once and then flushed; tick retries a flush that failed. The board has no
// copy in memory, so reads and submissions parse the stored text afresh.
LocalGameServices::Answer LocalGameServices::answerFromSettings() {
    std::string v = System::setting("GAMESERVICES_SIGNIN", "accept");
    if (v == "accept") return Answer::Accept;
    if (v == "refuse") return Answer::Refuse;
    if (v == "none") return Answer::None;
    logWarning("[LocalGameServices] setting GAMESERVICES_SIGNIN takes accept, refuse or none; accepting");
    return Answer::Accept;
}

std::string LocalGameServices::playerNameFromSettings() { return System::setting("PLAYER_NAME", "Player"); }

LocalGameServices::LocalGameServices(PrefStore* store, Answer answer, std::string playerName)
    : store_(store), answer_(answer), player_(std::move(playerName)) {}

PrefStore& LocalGameServices::store() const { return store_ ? *store_ : prefs(); }

// With Answer::None nothing is queued, so subscribers hear nothing and the signed-in state stays
// as it was.
void LocalGameServices::attempt() {
    if (answer_ == Answer::None) return;
    bool accepted = answer_ == Answer::Accept;
    queue_.post([this, accepted] {
        signedIn_ = accepted;
        changed_.fire(accepted);
    });
}

void LocalGameServices::initialise(bool, bool autoSignIn, bool) {
    if (autoSignIn) attempt();
}

void LocalGameServices::signIn(bool) { attempt(); }

void LocalGameServices::signOut() {
    queue_.post([this] {
        signedIn_ = false;
        changed_.fire(false);
    });
}

std::vector<LeaderboardEntry> LocalGameServices::readBoard() const {
    std::vector<LeaderboardEntry> board;
    PrefStore& s = store();
    if (!s.hasKey(kBoardKey)) return board;
    // With exceptions switched off, malformed text yields a discarded value, which the array test
    // below turns into an empty board.
    nlohmann::json j = nlohmann::json::parse(s.getString(kBoardKey), nullptr, false);
    if (!j.is_array()) return board;
    for (const auto& e : j) {
        // An entry without an integer score cannot be ranked and is skipped; a missing player or
        // time merely stays empty.
        if (!e.is_object() || !e.contains("score") || !e["score"].is_number_integer()) continue;
        LeaderboardEntry entry;
        entry.score = e["score"].get<int64_t>();
        if (e.contains("player") && e["player"].is_string()) entry.player = e["player"].get<std::string>();
        if (e.contains("time") && e["time"].is_string()) entry.time = e["time"].get<std::string>();
        board.push_back(entry);
    }
    return board;
}

void LocalGameServices::writeBoard(const std::vector<LeaderboardEntry>& board) {
    nlohmann::json j = nlohmann::json::array();
    for (const auto& e : board) j.push_back({{"score", e.score}, {"player", e.player}, {"time", e.time}});
    store().setString(kBoardKey, j.dump());
}

// Reads, inserts, sorts, trims and writes back, then counts the submission as pending until a
// flush succeeds.
void LocalGameServices::submitScore(int64_t score) {
    PrefStore& s = store();
    if (s.hasKey(kBoardKey)) {
        nlohmann::json j = nlohmann::json::parse(s.getString(kBoardKey), nullptr, false);
        if (!j.is_array()) {
            // Kept aside rather than overwritten: whatever it was, it is not ours to throw away.
            std::string aside = std::string(kBoardKey) + ".unreadable";
            // An earlier copy kept aside is not replaced by a later unreadable board.
            if (!s.hasKey(aside)) s.setString(aside, s.getString(kBoardKey));
            logError("[LocalGameServices] the stored leaderboard is unreadable; kept under " + aside +
                     ", starting a new one");
            s.deleteKey(kBoardKey);
        }
    }
    std::vector<LeaderboardEntry> board = readBoard();
    // The new entry goes in front and the sort is stable, so among equal scores the newest comes first.
    board.insert(board.begin(), LeaderboardEntry{score, player_, Clock::format(Clock::now())});
    std::stable_sort(board.begin(), board.end(),
                     [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score > b.score; });
    // The lowest entry falls off: with 20 stored, a new score makes 21 and the last is cut, which
    // may be the new one itself.
    if (board.size() > kMaxEntries) board.resize(kMaxEntries);
    writeBoard(board);
    ++pending_;
    tryFlush();
}

void LocalGameServices::tryFlush() {
    if (pending_ == 0) return;
    if (store().flush()) {
        // One successful flush covers the submissions that had been waiting, so the count drops to
        // zero rather than by one.
        pending_ = 0;
        retryLeft_ = 0;
    } else {
        retryLeft_ = kRetrySeconds;
    }
}

void LocalGameServices::tick() {
    queue_.deliver();
    if (pending_ > 0) {
        // Unscaled time keeps the retry independent of the game's time scale. After a failure the
        // 2 seconds run down, for example over four frames of 0.5, and then the flush is tried
        // again.
        retryLeft_ -= rt().unscaledDeltaTime();
        if (retryLeft_ <= 0) tryFlush();
    }
}

// Asking for more entries than are stored returns the whole board.
std::vector<LeaderboardEntry> LocalGameServices::topEntries(size_t n) const {
    std::vector<LeaderboardEntry> board = readBoard();
    if (board.size() > n) board.resize(n);
    return board;
}

}  // namespace tu
