// A queue's answer taken on the main thread: the callback comes from the event loop once, never inside the call
// that attached it, whether the operation had already finished then or not.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <future>
#include <stdexcept>
#include <vector>

#include "Quorvel/coordinator/FutureCallback.hpp"
#include "Quorvel/coordinator/OperationQueue.hpp"

namespace quorvel {
namespace {

struct TestHandle {};

// The cases differ in whether the write has ended before the callback is attached and in whether
// it fails. The callback must arrive in the same way in each.
TEST(FutureCallback, TheCallbackComesFromTheEventLoopAfterTheCall) {
    struct Case {
        const char* what;
        bool finishedBeforeAttaching;
        bool fails;
    };
    const std::vector<Case> cases = {
        {"a write that finished before the callback was attached", true, false},
        {"a write still running when the callback was attached", false, false},
        {"a failed write that finished before the callback was attached", true, true},
    };
    for (const auto& c : cases) {
        OperationQueue<TestHandle> queue([](bool) { return std::make_shared<TestHandle>(); }, 2);
        std::promise<void> release;
        auto released = release.get_future().share();
        // The write waits for the test's promise, so the test alone decides whether it ends before
        // or after the callback is attached.
        auto write = queue.write([released, fails = c.fails](TestHandle&) {
            released.wait();
            if (fails) {
                throw std::runtime_error("refused");
            }
            return 7;
        });
        if (c.finishedBeforeAttaching) {
            release.set_value();
            // Waiting rethrows the exception of a failed write. It is dropped here because the
            // callback must still receive it from the future.
            try {
                write.waitForFinished();
            } catch (const std::runtime_error&) {
            }
        }
        struct Call {
            QThread* thread;
            int result;
        };
        std::vector<Call> calls;
        whenFinished<int>(QCoreApplication::instance(), write, [&](QFuture<int>& done) {
            // Stays -1 when `result()` throws, which tells the failed write from the 7 of a
            // successful one.
            int result = -1;
            try {
                result = done.result();
            } catch (const std::runtime_error&) {
            }
            calls.push_back({QThread::currentThread(), result});
        });
        // No event has been processed since attaching, so an entry here could only come from a
        // direct call.
        EXPECT_TRUE(calls.empty()) << c.what << ": called inside the call that attached it";
        if (!c.finishedBeforeAttaching) {
            release.set_value();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 300000)) << c.what;
        // One more round of events after the first call gives a second, unwanted callback the
        // chance to show up in the count.
        QCoreApplication::processEvents();
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].thread, QCoreApplication::instance()->thread()) << c.what;
        EXPECT_EQ(calls[0].result, c.fails ? -1 : 7) << c.what;
    }
}

} // namespace
} // namespace quorvel
