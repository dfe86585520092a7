// The desktop game's game-services package: a local player profile that signs in and out, and a high-score
// board kept in the preference store.
//
// Model. Sign-in attempts (initialise with automatic sign-in, signIn) are answered at the next tick by the
// setting GAMESERVICES_SIGNIN (accept | refuse | none; default accept): accept raises the sign-in change
// event with true, refuse with false, none raises nothing. A sign-out raises false at the next tick. The
// board is one JSON string under kBoardKey: the best kMaxEntries submissions, best first and, among equal
// scores, newest first. Submitting is fire-and-forget: the entry goes into the board at once and the store is
// flushed; when a flush fails (store busy or read-only) the entry stays pending and the flush is retried
// every kRetrySeconds at the tick, so no submission is lost. An unreadable board is kept aside under
// kBoardKey + ".unreadable" and a new board starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pref_store.h"
#include "platform/scripted_services.h"
#include "platform/services.h"

namespace tu {

struct LeaderboardEntry {
    int64_t score = 0;
    std::string player;
    std::string time;  // tu::Clock::format of the submission
    bool operator==(const LeaderboardEntry& o) const {
        return score == o.score && player == o.player && time == o.time;
    }
};

class LocalGameServices final : public GameServicesPackage, public TickedService {
public:
    static constexpr const char* kBoardKey = "LocalLeaderboard";
    static constexpr size_t kMaxEntries = 20;
    static constexpr float kRetrySeconds = 2;

    enum class Answer { Accept, Refuse, None };

    /// store: where the board lives; nullptr means the process's store (tu::prefs()) at each use.
    explicit LocalGameServices(PrefStore* store = nullptr, Answer answer = answerFromSettings(),
                               std::string playerName = playerNameFromSettings());

    void initialise(bool cloudSave, bool autoSignIn, bool autoCloudLoad) override;
    void signIn(bool autoCloudLoad) override;
    void signOut() override;
    int subscribeSignedInChanged(std::function<void(bool)> fn) override { return changed_.subscribe(std::move(fn)); }
    void unsubscribeSignedInChanged(int id) override { changed_.unsubscribe(id); }
    void submitScore(int64_t score) override;
    void showLeaderboard() override { leaderboardShown_ = true; }
    void tick() override;

    // --- the leaderboard screen the front end draws while it is shown ---
    bool leaderboardShown() const { return leaderboardShown_; }
    void closeLeaderboard() { leaderboardShown_ = false; }

    // --- for the menu's leaderboard control and the front end ---
    bool signedIn() const { return signedIn_; }
    const std::string& playerName() const { return player_; }
    /// The best n entries of the board, best first (newest first among equal scores).
    std::vector<LeaderboardEntry> topEntries(size_t n = kMaxEntries) const;
    /// Submissions not yet made durable (their flush failed).
    size_t pendingCount() const { return pending_; }

    static Answer answerFromSettings();
    static std::string playerNameFromSettings();  // the setting PLAYER_NAME, default "Player"

private:
    PrefStore& store() const;
    std::vector<LeaderboardEntry> readBoard() const;
    void writeBoard(const std::vector<LeaderboardEntry>& board);
    void attempt();
    void tryFlush();
    PrefStore* store_;
    Answer answer_;
    std::string player_;
    bool signedIn_ = false;
    bool leaderboardShown_ = false;
    ServiceEvent<bool> changed_;
    TickQueue queue_;
    size_t pending_ = 0;
    float retryLeft_ = 0;
};

}  // namespace tu
