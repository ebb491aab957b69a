/*
 * Checks on which thread, when and how often a NotificationCenter calls its observers. The fixture
 * gives each test a fresh centre and sees to it that a QCoreApplication exists, because a worker's
 * post is queued and reaches its observers when the main thread processes events. Tests with
 * workers therefore serve events by hand, through runUntil or a loop of their own, before judging
 * what the callbacks recorded. Tests that post on the main thread look at the results as soon as
 * post returns.
 */
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include "host/NotificationCenter.hpp"
#include "testing/EndMark.hpp"

namespace quorvel::host {
namespace {

// Processes events until `done` or a generous time limit (the test then fails on its own expectations).
template <class Predicate> void runUntil(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    // The limit is five minutes in milliseconds. The predicate is tested first, so one that
    // already holds returns without serving an event.
    while (!done() && timer.elapsed() < 300000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt allows one application object per process, so an existing one is used and app_ stays
        // null.
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps referring to argc and argv, so they are static and outlive
            // it.
            static int argc = 1;
            static char name[] = "quorvel-host-tests";
            static char* argv[] = {name, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    void TearDown() override {
        // Queued deliveries refer to this test's centre: none may outlive it.
        QCoreApplication::sendPostedEvents();
    }
    // Declared before center_ and so destroyed after it: the centre goes while the application
    // still exists.
    std::unique_ptr<QCoreApplication> app_;
    NotificationCenter center_;
};

TEST_F(NotificationCenterTest, PostsFromWorkerThreadsAreDeliveredOnTheMainThreadEachOnce) {
    QObject context;
    std::vector<int> received;
    bool allOnMainThread = true;
    center_.addObserver("Work", &context, [&](const Notification& n) {
        allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        received.push_back(n.userInfo.value("n").toInt());
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([this, w] {
            for (int i = 0; i < 50; ++i) {
                // The numbers are 0 to 49, 100 to 149, 200 to 249 and 300 to 349. None repeats, so
                // an equal pair in received means a post delivered twice.
                center_.post("Work", {}, {{"n", w * 100 + i}});
                center_.post("Other");
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    runUntil([&] { return received.size() == 200; });
    EXPECT_TRUE(allOnMainThread);
    ASSERT_EQ(received.size(), 200u);
    std::sort(received.begin(), received.end());
    EXPECT_EQ(std::adjacent_find(received.begin(), received.end()), received.end());
}

// A notification's object handed from a worker ends on the main thread. Qt 6.4 keeps the posting thread's
// reference to a queued functor until invokeMethod returns, so a functor still holding the notification let it end
// on the worker whenever the main thread delivered it first. Each round posts one while the main thread serves events.
TEST_F(NotificationCenterTest, AWorkersNotificationEndsOnTheMainThread) {
    QObject context;
    int delivered = 0;
    center_.addObserver("Held", &context, [&](const Notification&) { ++delivered; });
    for (int round = 0; round < 200; ++round) {
        std::atomic<std::thread::id> endedOn{};
        std::atomic<bool> posted = false;
        std::thread worker([&, mark = std::make_shared<quorvel::testing::EndMark>(endedOn)]() mutable {
            // The exchange empties the lambda's own pointer; otherwise the lambda, destroyed on
            // the worker, could be the last holder of the mark.
            center_.post("Held", std::exchange(mark, nullptr));
            posted = true;
        });
        // A round ends once its delivery is counted (round 0 needs delivered to be 1), post has
        // returned and the mark has recorded a thread; a default id stands for no thread.
        while (delivered <= round || !posted || endedOn.load() == std::thread::id()) {
            QCoreApplication::processEvents();
        }
        worker.join();
        ASSERT_EQ(endedOn.load(), std::this_thread::get_id()) << "round " << round;
    }
}

TEST_F(NotificationCenterTest, MainThreadPostsArriveBeforePostReturnsWithObjectAndName) {
    std::string seenName;
    int seenObject = 0;
    center_.addObserver("", nullptr, [&](const Notification& n) {
        seenName = n.name;
        // The pointer form of any_cast gives null for another type instead of throwing, which
        // leaves seenObject at 0.
        if (auto* value = std::any_cast<int>(&n.object)) {
            seenObject = *value;
        }
    });
    center_.post(GSDocumentWasSavedSuccessfully, 7);
    EXPECT_EQ(seenName, "GSDocumentWasSavedSuccessfully");
    EXPECT_EQ(seenObject, 7);
}

TEST_F(NotificationCenterTest, RemovedObserversAndDestroyedContextsAreNotCalledForQueuedPosts) {
    int removedCalls = 0;
    int contextCalls = 0;
    int keptCalls = 0;
    const auto removed = center_.addObserver("N", nullptr, [&](const Notification&) { ++removedCalls; });
    auto context = std::make_unique<QObject>();
    center_.addObserver("N", context.get(), [&](const Notification&) { ++contextCalls; });
    center_.addObserver("N", nullptr, [&](const Notification&) { ++keptCalls; });
    // The join returns with the post still queued, as this thread has served no events yet. The
    // removal and the reset below thus fall between post and delivery.
    std::thread([this] { center_.post("N"); }).join();
    center_.removeObserver(removed);
    context.reset();
    // The kept observer's call shows that the delivery took place; without it the two zero counts
    // would prove nothing.
    runUntil([&] { return keptCalls == 1; });
    EXPECT_EQ(keptCalls, 1);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(contextCalls, 0);
}

TEST_F(NotificationCenterTest, AnObserverMayRemoveItselfAndAddOthersWhileBeingCalled) {
    int first = 0;
    int added = 0;
    NotificationCenter::ObserverID self = 0;
    // The lambda reads self by reference because the ID is known only after addObserver returns.
    self = center_.addObserver("N", nullptr, [&](const Notification&) {
        ++first;
        center_.removeObserver(self);
        center_.addObserver("N", nullptr, [&](const Notification&) { ++added; });
    });
    // The first post raises first to 1 and adds an observer that is not called for that same post;
    // the second post reaches only the added one.
    center_.post("N");
    center_.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(added, 1);
}

} // namespace
} // namespace quorvel::host
