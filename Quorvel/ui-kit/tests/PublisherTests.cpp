// Values that announce themselves: post-published values, user-defaults keys, and the hop to the main thread.

#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/PostPublished.hpp"
#include "Quorvel/ui-kit/UserDefaultsValuePublisher.hpp"
#include "testing/EndMark.hpp"
#include "testing/TemporaryDefaults.hpp"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace quorvel {
namespace {

// Subscribing calls the handler at once, so 5 is there before the first assignment.
TEST(PostPublished, SubscribersSeeTheStoredValueAndEveryAssignment) {
    PostPublished<int> limit(5);
    std::vector<int> received, seenInHandler;
    auto subscription = limit.subscribe([&](int value) {
        received.push_back(value);
        // Reads the value back inside the handler to prove that it is stored before it is
        // announced. The other order would record the previous value here.
        seenInHandler.push_back(limit.value());
    });
    EXPECT_EQ(received, std::vector<int>{5});
    limit = 6;
    // An equal value is announced too; subscribers that care about real changes must compare for
    // themselves.
    limit = 6;
    EXPECT_EQ(received, (std::vector<int>{5, 6, 6}));
    EXPECT_EQ(seenInHandler, received);
    subscription.cancel();
    // Cancelling twice must do no harm, and the 7 assigned next must not arrive.
    subscription.cancel();
    limit = 7;
    EXPECT_EQ(received.size(), 3u);
}

TEST(PostPublished, DroppingTheHandleEndsTheSubscription) {
    PostPublished<QString> name(QStringLiteral("a"));
    int calls = 0;
    {
        // The handle lives just for this block. The one call counted is the stored value delivered
        // on subscribing; the later assignment finds no subscriber.
        auto subscription = name.subscribe([&](const QString&) { ++calls; });
    }
    name = QStringLiteral("b");
    EXPECT_EQ(calls, 1);
}

class ValuePublisherTest : public ::testing::Test {
protected:
    // gtest constructs the fixture anew for each test, so this object is not shared between tests.
    testing::TemporaryDefaults defaults_;
};

TEST_F(ValuePublisherTest, CurrentValueAtOnceThenEveryChangeOfExactlyThatKey) {
    // Nothing is stored under the key yet, so the first value delivered, true, comes from this
    // registration.
    defaults_->registerDefaults({{"showBadges", true}});
    std::vector<bool> received;
    auto subscription = UserDefaultsValuePublisher<bool>::boolean(*defaults_, "showBadges").sink([&](bool value) {
        received.push_back(value);
    });
    EXPECT_EQ(received, std::vector<bool>{true});
    defaults_->setValue("showBadges", false);
    defaults_->setValue("showBadgesInFontView", true); // longer key with the same start
    defaults_->setValue("showBadges", false);          // written again: delivered again
    defaults_->remove("showBadges");                   // the registered default
    // In order: the registered true on subscribing, false, nothing for the longer key, false
    // again, and true once the stored value is removed.
    EXPECT_EQ(received, (std::vector<bool>{true, false, false, true}));
    subscription.cancel();
    subscription.cancel(); // harmless
    defaults_->setValue("showBadges", false);
    EXPECT_EQ(received.size(), 4u);
}

TEST_F(ValuePublisherTest, DemandDecidesOnlyTheFirstValue) {
    std::vector<qint64> received;
    const auto publisher = UserDefaultsValuePublisher<qint64>::integer(*defaults_, "paletteHeight");
    // The first callback receives the subscription and states the demand. Asking for 0 holds back
    // the current value that would otherwise come at once.
    auto subscription =
        publisher.subscribe([](auto& s) { s.request(0); }, [&](qint64 value) { received.push_back(value); });
    EXPECT_TRUE(received.empty());
    // A change is delivered although the demand was 0: demand does not limit changes.
    defaults_->setValue("paletteHeight", 200);
    EXPECT_EQ(received, std::vector<qint64>{200});
    // A later request delivers the current value again, hence the second 200 without any write.
    subscription->request(1);
    EXPECT_EQ(received, (std::vector<qint64>{200, 200}));
    subscription->cancel();
    subscription->cancel();
    subscription->request(std::nullopt); // nothing after cancellation
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(ValuePublisherTest, TypedReadersAndMissingKeys) {
    // The variables start with values no missing key can yield, so the checks below prove that
    // each subscription delivered something at once.
    std::optional<QString> text = QString("unset");
    std::optional<QStringList> list = QStringList{"unset"};
    std::optional<QByteArray> data = QByteArray("unset");
    double real = -1;
    auto a =
        UserDefaultsValuePublisher<std::optional<QString>>::string(*defaults_, "t").sink([&](auto v) { text = v; });
    auto b = UserDefaultsValuePublisher<std::optional<QStringList>>::stringList(*defaults_, "l").sink([&](auto v) {
        list = v;
    });
    auto c =
        UserDefaultsValuePublisher<std::optional<QByteArray>>::data(*defaults_, "d").sink([&](auto v) { data = v; });
    auto d = UserDefaultsValuePublisher<double>::real(*defaults_, "r").sink([&](auto v) { real = v; });
    EXPECT_FALSE(text);
    EXPECT_FALSE(list);
    EXPECT_FALSE(data);
    // A missing number reads as 0.0, while the optional types report a missing key as no value.
    EXPECT_EQ(real, 0.0);
    defaults_->setValue("t", "Sans");
    defaults_->setValue("l", QStringList{"a", "b"});
    defaults_->setValue("d", QByteArray("\x01\x02", 2));
    defaults_->setValue("r", 0.5);
    EXPECT_EQ(text, QString("Sans"));
    EXPECT_EQ(list, (QStringList{"a", "b"}));
    EXPECT_EQ(data, QByteArray("\x01\x02", 2));
    EXPECT_EQ(real, 0.5);
}

TEST_F(ValuePublisherTest, AReceiverMayCancelWhileItRuns) {
    // Declared ahead of the subscribe call so that the handler can capture it by reference and
    // cancel through it.
    std::shared_ptr<UserDefaultsValueSubscription<bool>> subscription;
    int calls = 0;
    subscription = UserDefaultsValuePublisher<bool>::boolean(*defaults_, "k")
                       .subscribe([](auto& s) { s.request(std::nullopt); },
                                  [&](bool) {
                                      ++calls;
                                      // The first value arrives while subscribe is still running,
                                      // before its result is assigned, so the pointer is null on
                                      // that call.
                                      if (subscription) {
                                          subscription->cancel();
                                      }
                                  });
    // This write makes the second call, which cancels from inside the handler; the write after it
    // must not be delivered.
    defaults_->setValue("k", true);
    defaults_->setValue("k", false);
    EXPECT_EQ(calls, 2); // the first value, then the change that cancelled
}

TEST(MainActor, RunsAtOnceOnTheMainThreadAndLaterFromOthers) {
    bool ran = false;
    runOnMainActor([&] { ran = true; });
    // Holds without serving any events, so on the main thread the work runs before the call
    // returns.
    EXPECT_TRUE(ran);

    // Atomic because the worker and the main thread both touch these flags.
    std::atomic<bool> returned = false, ranOnMain = false, ranBeforeReturn = false;
    QThread* worker = QThread::create([&] {
        runOnMainActor([&] {
            // If the work ran inside the call on the worker, returned would still be false and
            // this would record true.
            ranBeforeReturn = !returned.load();
            ranOnMain = isMainThread();
        });
        returned = true;
    });
    worker->start();
    // Waiting here serves no events, so queued work cannot run yet. That makes the check that
    // ranOnMain is still false reliable.
    worker->wait();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ranOnMain); // not yet: queued to the main thread
    // Serves events until the work has run. The limit is in milliseconds, five minutes, and is
    // reached just on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranOnMain.load(); }, 300000));
    EXPECT_FALSE(ranBeforeReturn);
    delete worker;
}

// Qt 6.4 keeps the posting thread's reference to a queued functor until invokeMethod returns: when the main thread
// ran the work first, the work, and what it held, ended on the worker. Each round queues one while the main thread
// serves events.
TEST(MainActor, WhatQueuedWorkHeldEndsOnTheMainThread) {
    // Which thread finishes first is a matter of timing, so one round could pass by luck.
    for (int round = 0; round < 200; ++round) {
        // A default thread id belongs to no thread and stands for "not ended yet".
        std::atomic<std::thread::id> endedOn{};
        std::atomic<bool> ran = false, queued = false;
        std::thread worker([&, mark = std::make_shared<testing::EndMark>(endedOn)]() mutable {
            // Moving the mark on, which needs the mutable lambda, leaves the queued work as its
            // sole holder. A copy kept by the worker's lambda could end on the worker and fail the
            // test wrongly.
            runOnMainActor([&ran, mark = std::move(mark)] { ran = true; });
            queued = true;
        });
        // Waits for all three: the work ran, the call on the worker returned, and the mark ended.
        // The last two may come in either order.
        while (!ran || !queued || endedOn.load() == std::thread::id()) {
            QCoreApplication::processEvents();
        }
        // Joined before the check because a failed ASSERT leaves the function, and destroying a
        // joinable thread ends the program.
        worker.join();
        ASSERT_EQ(endedOn.load(), std::this_thread::get_id()) << "round " << round;
    }
}

} // namespace
} // namespace quorvel
