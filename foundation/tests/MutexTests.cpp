/*
 * Exercises a mutex that owns its value and lends it to a callback for as long as the lock is
 * held. The tests cover contention between threads, a body that throws, attempts that give up
 * instead of waiting, and values that can only be moved.
 */
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Mutex.hpp"

namespace quorvel {
namespace {

TEST(MutexTests, guardsItsValueAcrossThreads) {
    Mutex<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                counter.withLock([](long& value) { ++value; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 8 threads times 10000 increments; a single lost update would leave less than 80000.
    EXPECT_EQ(counter.withLock([](long value) { return value; }), 80000);
}

TEST(MutexTests, aFailingBodyUnlocksAndPassesItsError) {
    Mutex<int> mutex(1);
    EXPECT_THROW(mutex.withLock([](int& value) {
        value = 2;
        throw std::out_of_range("body");
    }),
                 std::out_of_range);
    // An answer at all shows that the throw released the lock, and the 2 shows that a change made
    // before the throw is kept, not rolled back.
    EXPECT_EQ(mutex.withLockIfAvailable([](int& value) { return value; }), 2);
}

TEST(MutexTests, withLockIfAvailableSkipsWhileHeldElsewhere) {
    Mutex<int> mutex(5);
    // The two promises fix the order: the holder reports from inside the lock and stays there
    // until leave is set, so both attempts below meet a held mutex.
    std::promise<void> inside, leave;
    std::thread holder([&] {
        mutex.withLock([&](int&) {
            inside.set_value();
            leave.get_future().wait();
        });
    });
    inside.get_future().wait();
    EXPECT_FALSE(mutex.withLockIfAvailable([](int& value) { return value = 6; }));
    EXPECT_FALSE(mutex.withLockIfAvailable([](int& value) { value = 7; }));
    leave.set_value();
    holder.join();
    // Still 5: neither skipped body ran.
    EXPECT_EQ(mutex.withLockIfAvailable([](int& value) { return value; }), 5);
    EXPECT_TRUE(mutex.withLockIfAvailable([](int& value) { value = 8; }));
}

TEST(MutexTests, moveOnlyValuesAndMovingTheMutex) {
    Mutex<std::unique_ptr<int>> mutex(std::make_unique<int>(1));
    mutex.withLock([](std::unique_ptr<int>& value) { *value = 2; });
    auto taken = mutex.withLock([](std::unique_ptr<int>& value) { return std::make_unique<int>(*value + 1); });
    EXPECT_EQ(*taken, 3);

    Mutex<std::unique_ptr<int>> moved = std::move(mutex);
    EXPECT_EQ(moved.withLock([](const std::unique_ptr<int>& value) { return *value; }), 2);
}

} // namespace
} // namespace quorvel
