#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Quorvel/core/ConcurrentForEach.hpp"

namespace quorvel::core {
namespace {

TEST(ConcurrentForEach, RunsEveryIndexOnceForAnyCount) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> runs(count);
        concurrentForEach(count, [&](std::size_t index) { ++runs[index]; });
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_EQ(runs[index].load(), 1) << index;
        }
    }
}

TEST(ConcurrentForEach, TheFirstExceptionStopsTheRestAndReachesTheCaller) {
    // Every other body takes a while, so that running them all would take far longer than any delay of the
    // failing one on a loaded machine (an instant body let the other threads finish before the throw landed).
    std::atomic<std::size_t> ran{0};
    EXPECT_THROW(concurrentForEach(100000,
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

// Callers that fill the whole pool still finish: none waits for a task that the pool cannot start.
TEST(ConcurrentForEach, CallersOnEveryPooledThreadDoNotWaitForEachOther) {
    auto* pool = QThreadPool::globalInstance();
    std::vector<QFuture<std::size_t>> callers;
    for (int caller = 0; caller < pool->maxThreadCount() * 2; ++caller) {
        callers.push_back(QtConcurrent::run(pool, [] {
            std::atomic<std::size_t> sum{0};
            concurrentForEach(200, [&](std::size_t index) { sum += index; });
            return sum.load();
        }));
    }
    for (auto& caller : callers) {
        EXPECT_EQ(caller.result(), 199u * 200u / 2);
    }
}

} // namespace
} // namespace quorvel::core
