// Submission load for the score server: C clients at once, each a player sending rounds (ask for a round, send
// its replay) until the total is reached; then waits until the server has verified every one. Prints one JSON
// line: acknowledged submissions a second, the submit answer's p50/p99, and verified rounds a second.
//
// usage: tierup_server_load PORT CLIENTS TOTAL [SLEEP_MS_PER_REPLAY]   (replays in the test verifier's format)
//        tierup_server_load PORT CLIENTS TOTAL --game SIM DIR
//   --game: the game's own records, for a server whose verifier is the game's runner. Every round is asked for
//   first and a bot round of its seed recorded by SIM (`bot 1 SEED` into DIR/N/), several at once; then all are
//   sent by the clients as above and claimed with the score the record holds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "support/server_harness.h"

namespace {

using namespace server_test;
using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A round issued to a player, recorded by the game's runner: its record's bytes and the score the record holds.
struct Played {
    std::size_t player = 0;
    std::string round, replay;
    long long score = 0;
};

// One bot round of `seed` recorded by the runner into `dir`; false when it made none.
bool recordBot(const std::string& sim, const std::string& dir, std::uint32_t seed, Played& out) {
    std::string command = "mkdir -p '" + dir + "' && printf 'bot 1 " + std::to_string(seed) + "\\n' | '" + sim +
                          "' --record '" + dir + "' - >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream in(dir + "/round-1.tur", std::ios::binary);
    out.replay.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FILE* verdict = popen(("'" + sim + "' --verify '" + dir + "/round-1.tur'").c_str(), "r");
    if (!verdict) return false;
    char line[4096] = {0};
    bool read = std::fgets(line, sizeof line, verdict) != nullptr;
    pclose(verdict);
    auto j = nlohmann::json::parse(read ? line : "", nullptr, false);
    out.score = j.is_object() ? j.value("score", -1LL) : -1;
    return !out.replay.empty() && out.score >= 0;
}

// Every round asked for first (the players in turn), then recorded by the runner on all cores but one.
bool recordRounds(int port, const std::vector<Account>& players, int total, const std::string& sim,
                  const std::string& dir, std::vector<Played>& played) {
    played.resize(static_cast<std::size_t>(total));
    std::vector<std::uint32_t> seeds(played.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
        played[i].player = i % players.size();
        auto [round, seed] = newRound(port, players[played[i].player].token);
        if (round.empty()) return std::fprintf(stderr, "no round issued for round %zu\n", i), false;
        played[i].round = round, seeds[i] = seed;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<int> skipped{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency() - 1); ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < played.size();)
                if (!recordBot(sim, dir + "/" + std::to_string(i), seeds[i], played[i])) {
                    // The bot found a fault on that seed (the runner says which): its round is left out.
                    std::fprintf(stderr, "no record of seed %u; left out\n", unsigned(seeds[i]));
                    played[i].replay.clear();
                    ++skipped;
                }
        });
    for (auto& t : threads) t.join();
    played.erase(std::remove_if(played.begin(), played.end(), [](const Played& p) { return p.replay.empty(); }),
                 played.end());
    return skipped * 10 < total;  // a few seeds the bot cannot play are no reason to give up the measurement
}

}  // namespace

int main(int argc, char** argv) {
    bool game = argc == 7 && std::string(argv[4]) == "--game";
    if (argc < 4 || (argc > 5 && !game)) {
        std::fprintf(stderr, "usage: %s PORT CLIENTS TOTAL [SLEEP_MS | --game SIM DIR]\n", argv[0]);
        return 2;
    }
    int port = std::atoi(argv[1]), clients = std::atoi(argv[2]), total = std::atoi(argv[3]);
    long long sleepMs = argc == 5 ? std::atoll(argv[4]) : 0;
    std::srand(std::random_device{}());  // each run's players get names of their own
    std::vector<Account> players(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        players[c] = registerPlayer(port, "load" + std::to_string(c) + "x" + std::to_string(std::rand() % 1000000));
        if (players[c].token.empty()) return std::fprintf(stderr, "registration failed\n"), 1;
    }
    std::vector<Played> played;
    if (game && !recordRounds(port, players, total, argv[5], argv[6], played))
        return std::fprintf(stderr, "recording the rounds failed\n"), 1;
    if (game) total = static_cast<int>(played.size());
    std::atomic<int> next{0}, acknowledged{0}, refused{0};
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::pair<std::size_t, long long>> submissions;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            for (int i; (i = next++) < total;) {
                std::string round, replay, claim = "1";
                std::size_t player = static_cast<std::size_t>(c);
                if (game) {
                    const Played& p = played[static_cast<std::size_t>(i)];
                    round = p.round, replay = p.replay, claim = std::to_string(p.score), player = p.player;
                } else {
                    auto [id, seed] = newRound(port, players[c].token);
                    std::map<std::string, long long> extra;
                    if (sleepMs) extra["sleep-ms"] = sleepMs;
                    round = id, replay = testReplay(seed, 1 + std::rand() % 100000, extra, id);
                }
                auto t0 = Clock::now();
                auto r = request(port, "POST", "/api/rounds/" + round + "/replay?score=" + claim, replay,
                                 players[player].token);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                std::lock_guard lock(mutex);
                latencies.push_back(ms);
                if (r.status == 202) {
                    ++acknowledged;
                    submissions.emplace_back(player, r.json().value("submission", 0LL));
                } else if (++refused <= 3) {
                    std::fprintf(stderr, "refused: %d %s\n", r.status, r.body.c_str());  // what the figures hide
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    double submitSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    int accepted = 0;
    for (const auto& [c, id] : submissions) {
        accepted += waitVerdict(port, players[c].token, id, 600000).value("status", "") == "accepted";
    }
    double allSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "{\"clients\":%d,\"acknowledged\":%d,\"refused\":%d,\"accepted\":%d,\"submits_per_s\":%.1f,"
        "\"submit_p50_ms\":%.2f,\"submit_p99_ms\":%.2f,\"verified_per_s\":%.1f}\n",
        clients, acknowledged.load(), refused.load(), accepted, acknowledged / submitSeconds,
        percentile(latencies, 0.5), percentile(latencies, 0.99), accepted / allSeconds);
    return accepted == acknowledged ? 0 : 1;
}
