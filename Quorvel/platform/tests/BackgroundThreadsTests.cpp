// The Qt side of the background door: QFutures on the threads of the named pools, drained and refused through the
// one registry.

#include "Quorvel/platform/BackgroundThreads.hpp"

#include <atomic>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Opened by the test once the work may go on.
struct Barrier {
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
    void wait() const { future.wait(); }
};

bool failsWithCancellation(QFuture<int> future) {
    try {
        future.waitForFinished();
    } catch (const QUnhandledException& error) {
        try {
            std::rethrow_exception(error.exception());
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
        }
    }
    return false;
}

TEST(BackgroundThreads, workRunsOnTheNamedPoolsThreadsAndItsFailuresReachTheFuture) {
    for (const auto pool :
         {BackgroundPool::git, BackgroundPool::indexing, BackgroundPool::exporting, BackgroundPool::parsing}) {
        SCOPED_TRACE(static_cast<int>(pool));
        auto answer = qt::runInBackground(pool, [pool] {
            // One set of threads per pool: the foundation's, with the event dispatcher a QThread has (timers and
            // processes work there).
            if (!BackgroundWork::shared().pool(pool).isCurrent() || !QThread::currentThread()->eventDispatcher()) {
                return 0;
            }
            QEventLoop loop;
            bool fired = false;
            QTimer::singleShot(0, &loop, [&] {
                fired = true;
                loop.quit();
            });
            loop.exec();
            return fired ? 42 : 1;
        });
        EXPECT_EQ(answer.result(), 42);
    }
    auto failing = qt::runInBackground(BackgroundPool::git, []() -> int { throw std::runtime_error("bad"); });
    EXPECT_THROW(failing.waitForFinished(), QUnhandledException); // as QtConcurrent::run reports it
}

TEST(BackgroundThreads, aFutureCancelledBeforeItsWorkStartsNeverRunsIt) {
    auto& pool = BackgroundWork::shared().pool(BackgroundPool::exporting);
    Barrier release;
    std::vector<QFuture<int>> holding;
    for (std::size_t thread = 0; thread < pool.threadCount(); ++thread) {
        holding.push_back(qt::runInBackground(BackgroundPool::exporting, [&release] {
            release.wait();
            return 1;
        }));
    }
    std::atomic<bool> ran = false;
    auto cancelled = qt::runInBackground(BackgroundPool::exporting, [&ran] {
        ran = true;
        return 2;
    });
    cancelled.cancel();
    release.open();
    for (auto& held : holding) {
        EXPECT_EQ(held.result(), 1);
    }
    cancelled.waitForFinished();
    EXPECT_TRUE(pool.waitForDone());
    EXPECT_FALSE(ran);
}

// Records the thread that frees it.
struct FreedOn {
    std::promise<std::thread::id> freed;
    ~FreedOn() { freed.set_value(std::this_thread::get_id()); }
};

TEST(BackgroundThreads, aLastOwnerIsLetGoOnThePoolAndASharedValueIsLeftToItsOtherOwners) {
    auto alone = std::make_shared<FreedOn>();
    auto freedAlone = alone->freed.get_future();
    qt::releaseInBackground(BackgroundPool::parsing, std::move(alone));
    EXPECT_NE(freedAlone.get(), std::this_thread::get_id());

    auto shared = std::make_shared<FreedOn>();
    auto freedShared = shared->freed.get_future();
    auto other = shared;
    qt::releaseInBackground(BackgroundPool::parsing, std::move(shared));
    EXPECT_EQ(other.use_count(), 1) << "the release let go of its own share at once";
    other.reset();
    EXPECT_EQ(freedShared.get(), std::this_thread::get_id());
}

// The registry's shutdown, in a child process as it is a program's last act: it awaits the running and the waiting
// work, each future holding its result (the code awaiting it reads one), and refuses later work.
bool shutdownAwaitsEveryResultAndRefuses() {
    const auto threads = BackgroundWork::shared().pool(BackgroundPool::exporting).threadCount();
    Barrier started, release;
    std::atomic<std::size_t> startedCount = 0;
    std::atomic<std::size_t> ranToItsEnd = 0;
    std::vector<QFuture<int>> running;
    // Every thread of the pool is held: the last piece of work waits in the queue.
    for (std::size_t thread = 0; thread < threads; ++thread) {
        running.push_back(qt::runInBackground(BackgroundPool::exporting, [&] {
            if (++startedCount == threads) {
                started.open();
            }
            release.wait();
            ++ranToItsEnd;
            return 1;
        }));
    }
    auto waiting = qt::runInBackground(BackgroundPool::exporting, [] { return 2; });
    started.wait();
    std::thread quitting([] { BackgroundWork::shared().shutdown(); });
    while (!BackgroundWork::shared().isShutDown()) {
        QThread::yieldCurrentThread();
    }
    const bool refused = failsWithCancellation(qt::runInBackground(BackgroundPool::git, [] { return 3; }));
    release.open();
    quitting.join();
    bool allResults = ranToItsEnd == threads;
    for (auto& future : running) {
        allResults = allResults && future.isFinished() && !future.isCanceled() && future.result() == 1;
    }
    return allResults && waiting.isFinished() && !waiting.isCanceled() && waiting.result() == 2 && refused;
}

TEST(BackgroundThreadsDeathTest, theRegistrysShutdownAwaitsEveryResultAndRefusesLaterWork) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit: the child ends without static destruction, which the threads it leaves do not outlive.
    EXPECT_EXIT(std::_Exit(shutdownAwaitsEveryResultAndRefuses() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace quorvel
