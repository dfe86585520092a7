// The board answers' cache: however many threads ask for an answer that ran out, it is computed once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "server/board_cache.h"

namespace {

using server::BoardCache;

TEST(ServerBoardCache, OneComputationPerExpiryHoweverManyAsk) {
    BoardCache cache(std::chrono::milliseconds(60000));
    constexpr int kThreads = 16;
    std::atomic<int> asking{0};
    std::atomic<int> computations{0};
    auto compute = [&]() -> std::optional<std::string> {
        ++computations;
        // Held until every thread has asked: without the single flight each of them would be in here.
        while (asking < kThreads) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string("answer");
    };
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ++asking;
            if (cache.fetch("board/alltime", compute) == std::optional<std::string>("answer")) ++answered;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(computations, 1);
    EXPECT_EQ(answered, kThreads) << "a waiting caller did not get the answer made for it";

    cache.clear();  // the boards changed: the next caller computes afresh
    EXPECT_EQ(cache.fetch("board/alltime", [] { return std::optional<std::string>("new"); }), "new");
    EXPECT_EQ(cache.fetch("board/alltime", [] { return std::optional<std::string>("newer"); }), "new");
    // A failed computation is not kept: the next caller tries again.
    EXPECT_FALSE(cache.fetch("board/daily", [] { return std::optional<std::string>(); }));
    EXPECT_EQ(cache.fetch("board/daily", [] { return std::optional<std::string>("day"); }), "day");
}

}  // namespace
