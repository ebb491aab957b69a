#include "foundation/ParallelFor.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.hpp"
#include "foundation/WorkPool.hpp"

namespace quorvel {
namespace {

TEST(ParallelFor, runsEveryIndexOnceForAnyCount) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        parallelFor(BackgroundPool::parsing, count, [&](std::size_t index) { ++runs[index]; });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(runs[index].load(), 1) << index;
        }
    }
}

TEST(ParallelFor, theFirstExceptionStopsTheRestAndReachesTheCaller) {
    // Every other body takes a while, so that running them all would take far longer than any delay of the
    // failing one on a loaded machine.
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(parallelFor(BackgroundPool::parsing, 100000,
                             [&](std::size_t index) {
                                 ++ran;
                                 if (index == 10) {
                                     throw std::runtime_error("body failed");
                                 }
                                 std::this_thread::sleep_for(std::chrono::microseconds(50));
                             }),
                 std::runtime_error);
    EXPECT_LT(ran.load(), 100000u);
}

// Loops called from every thread of a pool, on that same pool, and loops nested in their bodies still finish: no
// caller waits for a helper that the pool cannot start.
TEST(ParallelFor, callersOnEveryThreadOfItsOwnPoolAndNestedLoopsDoNotWaitForEachOther) {
    WorkPool pool(2);
    std::vector<std::future<std::size_t>> callers;
    for (std::size_t caller = 0; caller < pool.threadCount() * 2; ++caller) {
        callers.push_back(pool.submit([&pool] {
            std::atomic<std::size_t> sum{0};
            parallelFor(pool, 20, [&](std::size_t outer) {
                parallelFor(pool, 10, [&](std::size_t inner) { sum += outer * 10 + inner; });
            });
            return sum.load();
        }));
    }
    for (auto& caller : callers) {
        EXPECT_EQ(caller.get(), 199u * 200u / 2);
    }
}

TEST(ParallelFor, aPoolThatHasEndedLeavesEveryIndexToTheCaller) {
    WorkPool pool(2);
    pool.shutdown();
    const auto caller = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn(100);
    parallelFor(pool, ranOn.size(), [&](std::size_t index) { ranOn[index] = std::this_thread::get_id(); });
    for (const auto& thread : ranOn) {
        EXPECT_EQ(thread, caller);
    }
}

// The loop starts no thread of its own: a body runs on the caller or on a thread of the named pool.
TEST(ParallelFor, bodiesRunOnTheCallerOrTheNamedPool) {
    auto& pool = BackgroundWork::shared().pool(BackgroundPool::parsing);
    const auto caller = std::this_thread::get_id();
    std::atomic<int> elsewhere = 0;
    parallelFor(BackgroundPool::parsing, 1000, [&](std::size_t) {
        if (std::this_thread::get_id() != caller && !pool.isCurrent()) {
            ++elsewhere;
        }
    });
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_FALSE(pool.isCurrent());
    EXPECT_TRUE(pool.submit([&pool] { return pool.isCurrent(); }).get());
}

} // namespace
} // namespace quorvel
