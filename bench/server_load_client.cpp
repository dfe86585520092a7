// Submission load for the score server: C clients at once, each a player sending rounds (ask for a round, send
// its replay) until the total is reached; then waits until the server has verified every one. Prints one JSON
// line: acknowledged submissions a second, the submit answer's p50/p99, and verified rounds a second.
//
// usage: tierup_server_load PORT CLIENTS TOTAL [SLEEP_MS_PER_REPLAY]   (replays in the test verifier's format)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT CLIENTS TOTAL [SLEEP_MS]\n", argv[0]);
        return 2;
    }
    int port = std::atoi(argv[1]), clients = std::atoi(argv[2]), total = std::atoi(argv[3]);
    long long sleepMs = argc > 4 ? std::atoll(argv[4]) : 0;
    std::srand(std::random_device{}());  // each run's players get names of their own
    std::vector<Account> players(static_cast<std::size_t>(clients));
    for (int c = 0; c < clients; ++c) {
        players[c] = registerPlayer(port, "load" + std::to_string(c) + "x" + std::to_string(std::rand() % 1000000));
        if (players[c].token.empty()) return std::fprintf(stderr, "registration failed\n"), 1;
    }
    std::atomic<int> next{0}, acknowledged{0}, refused{0};
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<std::pair<std::size_t, long long>> submissions;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            while (next++ < total) {
                auto [round, seed] = newRound(port, players[c].token);
                std::map<std::string, long long> extra;
                if (sleepMs) extra["sleep-ms"] = sleepMs;
                auto t0 = Clock::now();
                auto r = request(port, "POST", "/api/rounds/" + round + "/replay?score=1",
                                 testReplay(seed, 1 + std::rand() % 100000, extra), players[c].token);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                std::lock_guard lock(mutex);
                latencies.push_back(ms);
                if (r.status == 202) {
                    ++acknowledged;
                    submissions.emplace_back(static_cast<std::size_t>(c), r.json().value("submission", 0LL));
                } else {
                    ++refused;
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
    std::printf("{\"clients\":%d,\"acknowledged\":%d,\"refused\":%d,\"accepted\":%d,\"submits_per_s\":%.1f,"
                "\"submit_p50_ms\":%.2f,\"submit_p99_ms\":%.2f,\"verified_per_s\":%.1f}\n",
                clients, acknowledged.load(), refused.load(), accepted, acknowledged / submitSeconds,
                percentile(latencies, 0.5), percentile(latencies, 0.99), accepted / allSeconds);
    return accepted == acknowledged ? 0 : 1;
}
