/*
 * Checks the compare-exchange, read and write helpers, first on one thread and then across
 * several. The single-threaded test pins down what a claim returns, on an integer and on a bool.
 * The threaded tests rest on that: in one, four threads race for a flag that nobody sets back; in
 * the other, a worker hands a plain vector to the test thread through a flag.
 */
#include "engine/sys/Atomics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace engine;

TEST(Atomics, CompareExchangeReturnsThePreviousValue) {
    std::atomic<std::int32_t> flag{1};
    // The new value comes before the expected one: 1 is found, so 0 goes in and the old 1 comes
    // back.
    EXPECT_EQ(CompareExchange(flag, 0, 1), 1) << "claimed: it held the expected value";
    EXPECT_EQ(flag.load(), 0);
    EXPECT_EQ(CompareExchange(flag, 0, 1), 0) << "not claimed: it held something else";
    EXPECT_EQ(flag.load(), 0) << "left alone when the expected value was not there";
    VolatileWrite(flag, 1);
    EXPECT_EQ(VolatileRead(flag), 1);

    std::atomic<bool> queued{false};
    VolatileWrite(queued, true);
    EXPECT_TRUE(VolatileRead(queued));
    EXPECT_TRUE(CompareExchange(queued, false, true));
    EXPECT_FALSE(queued.load());
}

TEST(Atomics, OnlyOneOfManyClaimersWinsEachRound) {
    std::atomic<std::int32_t> ready{1};
    std::atomic<int> wins{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Holding the threads here until all four exist lets their claims overlap.
            while (!go.load())
                std::this_thread::yield();
            // Of 4000 attempts, the first to find 1 leaves 0 behind, and the rest get 0 back.
            for (int k = 0; k < 1000; ++k)
                if (CompareExchange(ready, 0, 1) == 1)
                    ++wins;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wins.load(), 1) << "nobody released the flag, so one claim can succeed";
}

TEST(Atomics, AReleaseStorePublishesWhatWasWrittenBeforeIt) {
    // The pattern of a worker handing a result back: plain writes, then the
    // release store; the reader's acquire load makes them visible.
    for (int round = 0; round < 50; ++round) {
        std::vector<int> result;
        std::atomic<std::int32_t> done{0};
        std::thread worker([&] {
            result.assign(64, round);
            VolatileWrite(done, 1);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (VolatileRead(done) != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_EQ(VolatileRead(done), 1);
        // The vector has no lock, so it is read only after done was seen as 1.
        ASSERT_EQ(result.size(), 64u);
        EXPECT_EQ(result[63], round);
        worker.join();
    }
}
