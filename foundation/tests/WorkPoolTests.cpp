#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/WorkPool.hpp"
#include "testing/StopRequest.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

struct Gate {
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
    void wait() const { future.wait(); }
};

TEST(WorkPoolTests, resultsAndFailuresReachTheFuture) {
    WorkPool pool(2);
    auto value = pool.submit([] { return 42; });
    auto failure = pool.submit([]() -> int { throw std::runtime_error("bad"); });
    auto nothing = pool.submit([] {});
    EXPECT_EQ(value.get(), 42);
    EXPECT_THROW(failure.get(), std::runtime_error);
    EXPECT_NO_THROW(nothing.get());
    EXPECT_GE(WorkPool::shared().threadCount(), 2u);
}

TEST(WorkPoolTests, droppedFuturesDoNotWaitAndStoppedWorkNeverRuns) {
    WorkPool pool(1);
    Gate busy;
    std::atomic<int> runs = 0;
    // The only thread is held: what follows stays queued.
    (void)pool.submit([&] { busy.wait(); });
    std::stop_source stop;
    auto stopped = pool.submit([&] { ++runs; }, stop.get_token());
    stop.request_stop();
    // Dropped while the only thread is held: a future that waited for its work (as std::async's does) would hold
    // the dropping thread until the gate opens below.
    auto dropping = std::async(std::launch::async, [&] { auto dropped = pool.submit([&] { ++runs; }); });
    EXPECT_EQ(dropping.wait_for(5min), std::future_status::ready) << "a dropped future waits for its work";
    busy.open();
    EXPECT_THROW(stopped.get(), CancellationError);
    pool.submit([] {}).get();
    EXPECT_EQ(runs, 1);
}

TEST(WorkPoolTests, workTakingATokenSeesTheStopRequest) {
    WorkPool pool(1);
    std::stop_source stop;
    Gate started;
    auto looping = pool.submit(
        [&](std::stop_token token) {
            started.open();
            testing::waitForStopRequest(token);
            return 7;
        },
        stop.get_token());
    started.wait();
    stop.request_stop();
    EXPECT_EQ(looping.get(), 7);
}

TEST(WorkPoolTests, endingThePoolCancelsQueuedWork) {
    auto pool = std::make_unique<WorkPool>(1);
    Gate started;
    std::atomic<int> runs = 0;
    // The running work lasts until the pool's end asks it to stop, so the end has begun before it lets go.
    auto running = pool->submit([&](std::stop_token token) {
        started.open();
        testing::waitForStopRequest(token);
    });
    auto queued = pool->submit([&] { ++runs; });
    started.wait(); // work already running is awaited, never cancelled
    std::thread ender([&] { pool.reset(); });
    ender.join();
    EXPECT_NO_THROW(running.get());
    // Queued work either ran before the pool noticed its end or failed as cancelled; it never hangs.
    try {
        queued.get();
        EXPECT_EQ(runs, 1);
    } catch (const CancellationError&) {
        EXPECT_EQ(runs, 0);
    }
}

// What tests and a quitting application wait for: no work queued or running, and what the work held let go.
TEST(WorkPoolTests, waitingForDoneCoversQueuedAndRunningWorkAndWhatItHeld) {
    WorkPool pool(1);
    Gate started, busy;
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watched = held;
    (void)pool.submit([&] {
        started.open();
        busy.wait();
    });
    (void)pool.submit([held = std::move(held)] {});
    started.wait();
    EXPECT_EQ(pool.activeCount(), 1u);
    EXPECT_FALSE(pool.waitForDone(1ms));
    busy.open();
    EXPECT_TRUE(pool.waitForDone());
    EXPECT_EQ(pool.activeCount(), 0u);
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace quorvel
