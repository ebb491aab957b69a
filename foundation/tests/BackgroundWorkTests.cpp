/*
 * Checks a registry of named worker pools, and groups that start work on it, mainly at the moment
 * work is stopped. Two of the tests occupy a pool with as many blocking tasks as it has threads,
 * so whatever is started next has to stay queued. They then shut down or cancel, and read futures
 * and counters to tell running, queued and late work apart. A latch opened by the last blocking
 * task to begin fixes that order without relying on timing.
 */
#include <atomic>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/BackgroundWork.hpp"

namespace quorvel {
namespace {

// A gate that opens once and lets any number of threads through, since they share one future. A
// second open() would throw std::future_error, so callers must make sure that exactly one task
// opens it.
struct Latch {
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
    void wait() const { future.wait(); }
};

TEST(BackgroundWorkTests, eachNamedPoolRunsWorkAndHandsBackResults) {
    BackgroundWork registry;
    for (const auto pool :
         {BackgroundPool::git, BackgroundPool::indexing, BackgroundPool::exporting, BackgroundPool::parsing}) {
        SCOPED_TRACE(static_cast<int>(pool));
        EXPECT_EQ(registry.run(pool, [] { return 6 * 7; }).get(), 42);
        EXPECT_GE(registry.pool(pool).threadCount(), 1u);
    }
    // Compares addresses: the shared registry's parsing pool must be the very object that
    // WorkPool::shared() returns, not a second pool.
    EXPECT_EQ(&WorkPool::shared(), &BackgroundWork::shared().pool(BackgroundPool::parsing));

    // Destroyed without a shutdown (a program's static end): the pools end, the layers' steps do not run.
    bool stepRan = false;
    {
        BackgroundWork ending;
        ending.addShutdownStep([&] { stepRan = true; });
        EXPECT_EQ(ending.run(BackgroundPool::git, [] { return 1; }).get(), 1);
    }
    EXPECT_FALSE(stepRan);
}

TEST(BackgroundWorkTests, shutdownStopsRunningWorkCancelsQueuedWorkAndRefusesLaterWork) {
    BackgroundWork registry;
    std::vector<std::string> order;
    registry.addShutdownStep([&] { order.push_back("first added"); });
    registry.addShutdownStep([&] { order.push_back("last added"); });
    const auto threads = registry.pool(BackgroundPool::indexing).threadCount();
    Latch started;
    std::atomic<std::size_t> running = 0;
    std::vector<std::future<bool>> busy;
    // Every thread of the pool waits for the shutdown's stop request; what follows stays queued.
    for (std::size_t i = 0; i < threads; ++i) {
        busy.push_back(registry.run(BackgroundPool::indexing, [&](std::stop_token stop) {
            // The increment is atomic, so just one task sees the full count. With 4 threads, the
            // one that raises running from 3 to 4 opens the latch.
            if (++running == threads) {
                started.open();
            }
            std::promise<void> stopped;
            // If the stop was already requested, the callback runs inside this constructor, so the
            // wait below cannot miss it.
            std::stop_callback wake(stop, [&] { stopped.set_value(); });
            stopped.get_future().wait();
            return stop.stop_requested();
        }));
    }
    std::atomic<int> queuedRuns = 0;
    auto queued = registry.run(BackgroundPool::indexing, [&] { ++queuedRuns; });
    // Without this wait, some of the blocking tasks could still be queued at the shutdown and be
    // cancelled, and their futures would throw instead of giving true.
    started.wait();

    registry.shutdown();
    // Steps run in the reverse of the order they were added.
    EXPECT_EQ(order, (std::vector<std::string>{"last added", "first added"}));
    for (auto& future : busy) {
        EXPECT_TRUE(future.get());
    }
    EXPECT_THROW(queued.get(), CancellationError);
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_TRUE(registry.isShutDown());

    // Refused cleanly: a failed future at once, for a started pool and for one never used, and steps run at once.
    std::atomic<int> lateRuns = 0;
    for (const auto pool : {BackgroundPool::indexing, BackgroundPool::exporting}) {
        SCOPED_TRACE(static_cast<int>(pool));
        EXPECT_THROW(registry.run(pool, [&] { ++lateRuns; }).get(), CancellationError);
    }
    EXPECT_EQ(lateRuns, 0);
    bool lateStep = false;
    registry.addShutdownStep([&] { lateStep = true; });
    EXPECT_TRUE(lateStep);
    registry.shutdown(); // idempotent
}

TEST(BackgroundWorkTests, aGroupCancelsItsQueuedWorkAndWaitsForWhatRuns) {
    BackgroundWork registry;
    BackgroundGroup group(BackgroundPool::exporting, registry);
    const auto threads = registry.pool(BackgroundPool::exporting).threadCount();
    Latch started, release;
    std::atomic<std::size_t> running = 0;
    std::atomic<int> finished = 0, stopSeen = 0, queuedRuns = 0;
    for (std::size_t i = 0; i < threads; ++i) {
        group.start([&](std::stop_token stop) {
            if (++running == threads) {
                started.open();
            }
            release.wait();
            stopSeen += stop.stop_requested() ? 1 : 0;
            ++finished;
        });
    }
    // Each thread is held by a task waiting on release, so this one cannot begin before the
    // cancel.
    group.start([&] { ++queuedRuns; });
    started.wait();
    group.cancel();
    std::atomic<int> afterCancel = 0;
    group.start([&] { ++afterCancel; });
    // Opened only after the cancel, so that each running task reads its token when the stop is
    // already requested. Opening earlier would make stopSeen depend on timing.
    release.open();
    group.waitForDone();
    EXPECT_EQ(finished, static_cast<int>(threads));
    EXPECT_EQ(stopSeen, static_cast<int>(threads));
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_EQ(afterCancel, 1); // a cancel stops what was started before it only

    registry.shutdown();
    std::atomic<int> refused = 0;
    group.start([&] { ++refused; });
    group.waitForDone(); // refused work is not waited for
    EXPECT_EQ(refused, 0);
}

} // namespace
} // namespace quorvel
