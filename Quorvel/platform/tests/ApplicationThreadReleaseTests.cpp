// A reference handed to the application's thread ends there.

#include "Quorvel/platform/ApplicationThreadRelease.hpp"

#include <atomic>
#include <memory>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "testing/EndMark.hpp"

namespace quorvel {
namespace {

using testing::EndMark;

// A worker's last reference, handed over with a queued functor, ended on the worker whenever the application's
// thread ran the call before invokeMethod had returned (a destroyed coordinator then joined its own thread and the
// program ended). Each round hands one over while the application's thread is serving events.
TEST(ReleaseOnApplicationThread, AWorkersLastReferenceEndsOnTheApplicationsThread) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<std::thread::id> endedOn{};
        std::atomic<bool> handedOver = false;
        std::thread worker([&, mark = std::make_shared<EndMark>(endedOn)]() mutable {
            qt::releaseOnApplicationThread(std::move(mark));
            handedOver = true;
        });
        while (endedOn.load() == std::thread::id() || !handedOver) {
            QCoreApplication::processEvents();
        }
        worker.join();
        ASSERT_EQ(endedOn.load(), std::this_thread::get_id()) << "round " << round;
    }
}

TEST(ReleaseOnApplicationThread, OnTheApplicationsThreadTheReferenceEndsAtOnce) {
    std::atomic<std::thread::id> endedOn{};
    qt::releaseOnApplicationThread(std::make_shared<EndMark>(endedOn));
    EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
}

} // namespace
} // namespace quorvel
