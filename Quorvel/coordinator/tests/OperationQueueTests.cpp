// The queue's contract: reads together, a write alone, writes in order, nested reads never stuck, and each
// running operation with a handle of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Quorvel/coordinator/OperationQueue.hpp"
#include "foundation/CancellationError.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

/// Stands in for a repository handle: fails the test when two threads use it at once.
struct Handle {
    // Counts the operations inside the handle at this moment. fetch_add returns the value before
    // the addition, so the first one in sees 0 and a second one beside it sees 1, which fails the
    // expectation without stopping the test.
    std::atomic<int> users{0};
    std::uint64_t serial = 0;
    void enter() { EXPECT_EQ(users.fetch_add(1), 0) << "a handle is shared by running operations"; }
    void leave() { users.fetch_sub(1); }
};

// Pairs enter with leave by scope, so the count goes back down even when an operation's body
// throws.
struct Use {
    Handle& handle;
    explicit Use(Handle& h) : handle(h) { handle.enter(); }
    ~Use() { handle.leave(); }
};

// Numbers the handles 1, 2, 3 and so on in the order they are opened; the atomic increment keeps
// the numbers distinct when several threads open handles at once. The source holds `opened` by
// reference, so the counter has to be declared before the queue and outlive it.
OperationQueue<Handle>::HandleSource counting(std::atomic<std::uint64_t>& opened) {
    return [&opened](bool) {
        auto handle = std::make_shared<Handle>();
        handle->serial = ++opened;
        return handle;
    };
}

TEST(OperationQueue, ReadsRunTogetherAndAWriteWaitsForThemAndHoldsBackLaterReads) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 4);
    std::promise<void> bothReadsRunning;
    std::atomic<int> running{0};
    std::atomic<bool> writeDone{false};
    std::atomic<bool> readsFinished{false};
    std::promise<void> release;
    auto released = release.get_future().share();
    auto reader = [&](Handle& handle) {
        Use use(handle);
        // Only the second reader to arrive gets 1 + 1 == 2, so the promise is set once; setting it
        // twice would throw. Both readers then block on `released`, so neither can leave before
        // the other has come in.
        if (running.fetch_add(1) + 1 == 2) {
            bothReadsRunning.set_value();
        }
        released.wait();
        running.fetch_sub(1);
        return 1;
    };
    auto first = queue.read(reader);
    auto second = queue.read(reader);
    // Two reads added one after the other run at the same time.
    ASSERT_EQ(bothReadsRunning.get_future().wait_for(5min), std::future_status::ready);
    auto write = queue.write([&](Handle& handle) {
        Use use(handle);
        EXPECT_EQ(running.load(), 0) << "the write started beside a read";
        EXPECT_TRUE(readsFinished.load());
        writeDone = true;
    });
    auto later = queue.read([&](Handle& handle) {
        Use use(handle);
        return writeDone.load();
    });
    // Gives a write or read that wrongly started early the time to finish and be noticed. A
    // correct queue passes however slow the machine is, since neither can finish before the
    // release.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(write.isFinished());
    EXPECT_FALSE(later.isFinished());
    // Set before the release, not after the reads have ended: a write that starts in its turn
    // finds it true, while one that slipped in during the pause would have found it false.
    readsFinished = true;
    release.set_value();
    write.waitForFinished();
    EXPECT_TRUE(later.result()) << "a read added after a write started before the write finished";
    EXPECT_EQ(first.result() + second.result(), 2);
}

/// The exit of a thread whose operation armed it, held back until released (at most a minute, so that a wait for
/// the exit fails the test instead of hanging it).
struct HeldThreadExit {
    // Guards the three flags below, which the exiting thread and the test's thread exchange.
    std::mutex mutex;
    std::condition_variable changed;
    bool exiting = false;
    bool released = false;
    // The result of the timed wait: true when the release came, false when the minute ran out
    // first.
    bool sawRelease = false;
};
// A global, because the destructor that runs at a thread's exit can be handed no arguments. It has
// to point at a living object before an operation creates a holder.
HeldThreadExit* heldThreadExit = nullptr;
struct ThreadExitHolder {
    // Runs as the thread that created the holder exits. The wait gives up the mutex while it
    // blocks, which lets the test see `exiting` and later set `released`.
    ~ThreadExitHolder() {
        std::unique_lock lock(heldThreadExit->mutex);
        heldThreadExit->exiting = true;
        heldThreadExit->changed.notify_all();
        heldThreadExit->sawRelease =
            heldThreadExit->changed.wait_for(lock, 1min, [] { return heldThreadExit->released; });
    }
};

TEST(OperationQueue, AddingWorkNeverWaitsForTheExitOfAThreadThatEnded) {
    HeldThreadExit held;
    heldThreadExit = &held;
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 1, 1ms);
    queue
        .read([](Handle&) {
            // A thread_local object is constructed when control first reaches its declaration, so
            // it is this line that ties the holder's destructor to the exit of the thread running
            // the read.
            thread_local ThreadExitHolder holder;
            (void)holder;
        })
        .waitForFinished();
    {
        std::unique_lock lock(held.mutex);
        held.changed.wait(lock, [&] { return held.exiting; }); // the idle thread has ended and is exiting
    }
    // The old thread is still stuck in its exit here, and the release comes only after this call
    // returns. If adding work joined that thread, the call would block until the minute had
    // passed, and `sawRelease` would be false.
    auto next = queue.read([](Handle&) { return 2; });
    {
        std::lock_guard lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
    }
    EXPECT_EQ(next.result(), 2);
    queue.waitUntilIdle();
    EXPECT_TRUE(held.sawRelease) << "adding work waited for the ended thread's exit";
}

TEST(OperationQueue, ErrorsReachTheFutureAndTheQueueGoesOn) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 2);
    // The return type is spelled out because a body that only throws would be deduced to return
    // void, leaving the future without a value to ask for.
    auto failing = queue.write([](Handle&) -> int { throw std::runtime_error("index locked"); });
    EXPECT_THROW(failing.result(), std::runtime_error);
    // Also shows that the failed write gave up its exclusive turn; otherwise this read would wait
    // forever.
    EXPECT_EQ(queue.read([](Handle&) { return 7; }).result(), 7);
}

TEST(OperationQueue, AHandleThatCannotBeOpenedFailsOnlyItsOperation) {
    std::atomic<bool> fail{true};
    OperationQueue<Handle> queue(
        [&](bool) -> std::shared_ptr<Handle> {
            if (fail) {
                throw std::runtime_error("repository gone");
            }
            return std::make_shared<Handle>();
        },
        2);
    EXPECT_THROW(queue.read([](Handle&) { return 1; }).result(), std::runtime_error);
    // Changed only after result() has thrown, so the first attempt surely saw true. The next read
    // has to ask the source again, which a remembered failure would prevent.
    fail = false;
    EXPECT_EQ(queue.read([](Handle&) { return 2; }).result(), 2);
}

TEST(OperationQueue, ANestedReadIsNotHeldBackByAWriteAddedMeanwhile) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 2);
    std::promise<void> outerRunning;
    std::promise<void> writeAdded;
    auto writeAddedFuture = writeAdded.get_future();
    auto outer = queue.read([&](Handle& handle) {
        outerRunning.set_value();
        writeAddedFuture.wait();
        // The write now waits for this read; a nested read that queued behind it would never run.
        auto nested = queue.read([&](Handle& nestedHandle) { return &nestedHandle == &handle; });
        // Blocks the outer read until the nested one is done. The outer read holds back the write,
        // so if the nested read waited for the write, all three would wait in a circle.
        return nested.result();
    });
    // Fixes the order: the outer read is running before the write is added, and the write is added
    // before the nested read is.
    outerRunning.get_future().wait();
    auto write = queue.write([](Handle&) {});
    writeAdded.set_value();
    outer.waitForFinished();
    EXPECT_TRUE(outer.result()) << "the nested read runs with its caller's handle";
    write.waitForFinished();
}

TEST(OperationQueue, ACancelledOperationIsSkippedOrStopsAtItsNextCheck) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 2);
    std::promise<void> writeRunning;
    std::promise<void> releaseWrite;
    auto release = releaseWrite.get_future().share();
    // Occupies the queue so that both reads added below are certain not to have started, which
    // makes the cancellation of `skipped` come before its body could run.
    auto write = queue.write([&](Handle&) {
        writeRunning.set_value();
        release.wait();
    });
    writeRunning.get_future().wait();
    std::atomic<bool> skippedBodyRan{false};
    auto skipped = queue.read([&](Handle&) { skippedBodyRan = true; });
    skipped.cancel();

    std::promise<void> checking;
    std::promise<void> cancelled;
    auto cancelledFuture = cancelled.get_future().share();
    std::atomic<bool> stoppedAtCheck{false};
    std::atomic<bool> checkBeforeCancelPassed{false};
    auto running = queue.read([&](Handle&) {
        OperationQueue<Handle>::checkCancellation();
        checkBeforeCancelPassed = true;
        checking.set_value();
        cancelledFuture.wait();
        try {
            OperationQueue<Handle>::checkCancellation();
        } catch (const CancellationError&) {
            stoppedAtCheck = true;
            // Passed on so that the queue itself ends the operation as cancelled; the catch is
            // there just to record that the check threw.
            throw;
        }
    });
    releaseWrite.set_value();
    checking.get_future().wait();
    running.cancel();
    // Follows cancel(), so the body's second check is certain to come after the cancellation, as
    // its first came before it.
    cancelled.set_value();
    queue.waitUntilIdle();
    EXPECT_FALSE(skippedBodyRan) << "a cancelled operation that had not started never runs";
    EXPECT_TRUE(skipped.isCanceled());
    EXPECT_TRUE(checkBeforeCancelPassed);
    EXPECT_TRUE(stoppedAtCheck) << "a running operation sees the cancellation at its check";
    EXPECT_NO_THROW(OperationQueue<Handle>::checkCancellation()) << "outside an operation";
}

TEST(OperationQueue, AWriteInsideAReadOfTheSameQueueIsRefused) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 2);
    auto outer = queue.read([&](Handle&) {
        EXPECT_TRUE(queue.isRunningOperation());
        // The refusal is thrown by the call itself, in the calling read, and not delivered through
        // a future.
        EXPECT_THROW(queue.write([](Handle&) {}), std::logic_error);
        return true;
    });
    EXPECT_TRUE(outer.result());
    EXPECT_FALSE(queue.isRunningOperation());
}

TEST(OperationQueue, AfterAWriteNoHandleOpenedBeforeItIsUsedAgain) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 1);
    // Each result() waits for its operation, so the four never overlap and a handle is free for
    // the next. If the first read gets serial 1, the second must get 1 too, the write another such
    // as 2, and the last read anything but 1: the write's handle or a newer one.
    const auto before = queue.read([](Handle& handle) { return handle.serial; }).result();
    EXPECT_EQ(queue.read([](Handle& handle) { return handle.serial; }).result(), before) << "idle handles are reused";
    const auto writer = queue.write([](Handle& handle) { return handle.serial; }).result();
    EXPECT_NE(writer, before) << "a write opens a fresh handle";
    const auto after = queue.read([](Handle& handle) { return handle.serial; }).result();
    EXPECT_NE(after, before);
}

// Many threads add reads and writes at random. Every write must run alone, writes must run in the order they were
// added, and every read must see exactly the writes added before it.
TEST(OperationQueue, UnderLoadReadsShareWritesRunAloneInOrder) {
    std::atomic<std::uint64_t> opened{0};
    OperationQueue<Handle> queue(counting(opened), 6);
    std::atomic<int> activeReads{0};
    std::atomic<int> activeWrites{0};
    std::atomic<int> maximumReads{0};
    std::atomic<int> violations{0};
    std::mutex orderMutex;
    std::vector<int> writeOrder;
    std::atomic<int> completedWrites{0};

    constexpr int threads = 6;
    constexpr int operationsPerThread = 150;
    std::mutex addMutex; // makes "added before" well defined across threads
    int writesAdded = 0;
    std::vector<QFuture<bool>> readChecks;
    std::vector<QFuture<void>> writes;

    std::vector<std::thread> adders;
    for (int t = 0; t < threads; ++t) {
        adders.emplace_back([&, t] {
            // A fixed seed for each thread, 1 for the first and 7920 for the second, repeats each
            // thread's choices from run to run; how the threads interleave still varies.
            std::mt19937 random(static_cast<unsigned>(t) * 7919u + 1u);
            for (int i = 0; i < operationsPerThread; ++i) {
                const bool isWrite = random() % 5 == 0;
                // Held over both taking the number and adding the operation. Otherwise two threads
                // could take 0 and 1 and add them the other way round, and a correct queue would
                // seem to break the order. It also guards the two vectors of futures.
                std::lock_guard lock(addMutex);
                if (isWrite) {
                    const int number = writesAdded++;
                    writes.push_back(queue.write([&, number](Handle& handle) {
                        Use use(handle);
                        if (activeWrites.fetch_add(1) != 0 || activeReads.load() != 0) {
                            ++violations;
                        }
                        {
                            // Writes should not overlap, but if they did, the vector would still
                            // be intact to report it.
                            std::lock_guard order(orderMutex);
                            writeOrder.push_back(number);
                        }
                        std::this_thread::yield();
                        // Counted before the body returns, so a read that starts after this write
                        // finds it included.
                        completedWrites.fetch_add(1);
                        activeWrites.fetch_sub(1);
                    }));
                } else {
                    // With writes 0, 1 and 2 added so far this is 3. A read that sees 2 completed
                    // overtook a write; one that sees 4 was overtaken by a later write.
                    const int expected = writesAdded;
                    const auto pause = std::chrono::microseconds(random() % 200);
                    readChecks.push_back(queue.read([&, expected, pause](Handle& handle) {
                        Use use(handle);
                        const int now = activeReads.fetch_add(1) + 1;
                        int seen = maximumReads.load();
                        // Raises the maximum without a lock. A failed exchange loads the current
                        // value into `seen`: with `now` 3 and `seen` 2, if another read has just
                        // stored 4, the loop ends and the 4 stays.
                        while (now > seen && !maximumReads.compare_exchange_weak(seen, now)) {
                        }
                        if (activeWrites.load() != 0) {
                            ++violations;
                        }
                        const bool sawExactly = completedWrites.load() == expected;
                        // Keeps the read active for up to 199 microseconds, so that others have a
                        // chance to overlap with it.
                        std::this_thread::sleep_for(pause);
                        activeReads.fetch_sub(1);
                        return sawExactly;
                    }));
                }
            }
        });
    }
    // Joined before waiting for the queue, so no more work can be added afterwards and the vectors
    // can be read without the mutex.
    for (auto& adder : adders) {
        adder.join();
    }
    queue.waitUntilIdle();
    for (auto& check : readChecks) {
        EXPECT_TRUE(check.result());
    }
    EXPECT_EQ(violations.load(), 0);
    ASSERT_EQ(static_cast<int>(writeOrder.size()), writesAdded);
    for (int i = 0; i < writesAdded; ++i) {
        ASSERT_EQ(writeOrder[static_cast<std::size_t>(i)], i) << "writes ran out of order";
    }
    // A queue that ran everything one at a time would pass all the checks above; this one tells it
    // apart.
    EXPECT_GT(maximumReads.load(), 1) << "reads never ran together";
}

// Counts the ends of the threads that ran one, as their own thread-exit clean-up runs; that clean-up takes a
// little while, as real clean-up may, so a queue that does not wait for it is gone before it is counted.
std::atomic<int> endedProbeThreads{0};
struct ThreadEndProbe {
    bool armed = false;
    ~ThreadEndProbe() {
        if (armed) {
            for (int i = 0; i < 200; ++i) {
                std::this_thread::yield();
            }
            ++endedProbeThreads;
        }
    }
};

// A thread still ending after its queue is gone loses clean-up that runs at its very end once the program exits
// meanwhile (Qt's own data for the thread among it).
TEST(OperationQueue, ItsThreadsHaveEndedEntirelyWhenItIsDestroyed) {
    struct Case {
        const char* what;
        int threads;
        bool write;
    };
    const std::vector<Case> cases = {
        {"a read on a queue of one thread", 1, false},
        {"three reads running together", 3, false},
        {"a write", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on over the cases, so each compares with its own start: 0, 1 and 4,
        // rising by 1, 3 and 1.
        const int before = endedProbeThreads.load();
        {
            std::atomic<std::uint64_t> opened{0};
            OperationQueue<Handle> queue(counting(opened), c.threads);
            // One write only: a second could not start beside the first, and the latch would wait
            // for it forever.
            const int operations = c.write ? 1 : c.threads;
            std::latch allRunning(operations); // so that each runs on a thread of its own
            auto body = [&](Handle&) {
                thread_local ThreadEndProbe probe;
                probe.armed = true;
                allRunning.arrive_and_wait();
            };
            std::vector<QFuture<void>> done;
            for (int i = 0; i < operations; ++i) {
                done.push_back(c.write ? queue.write(body) : queue.read(body));
            }
            // The bodies use the latch by reference, and it is destroyed before the queue, so they
            // have to be done with it before the block ends.
            for (auto& future : done) {
                future.waitForFinished();
            }
        }
        // Read right after the block has destroyed the queue, with no grace period: a thread still
        // in its clean-up would be missing from the count.
        EXPECT_EQ(endedProbeThreads.load() - before, c.write ? 1 : c.threads);
    }
}

} // namespace
} // namespace quorvel
