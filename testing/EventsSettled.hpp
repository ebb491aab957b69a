#pragma once

// A negative check ("nothing more was posted", "no second write") looks once everything that could still bring the
// event has run: the background pools' work and whatever it and the main thread posted, hop after hop. Waiting a
// fixed time instead passes falsely on a slow machine.
//
//     session->link(nullptr);
//     document->updateChangeCount();
//     ASSERT_TRUE(quorvel::testing::waitForEventsSettled());
//     EXPECT_EQ(posts, 3);

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>
#include <QThreadPool>

#include <chrono>

#include "foundation/BackgroundWork.hpp"
#include "testing/EventLoop.hpp"

namespace quorvel::testing {

namespace detail {

// Counts every event the main thread delivers while it lives (an application's filters see them all).
class DeliveredEvents : public QObject {
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    DeliveredEvents(const DeliveredEvents&) = delete;
    DeliveredEvents& operator=(const DeliveredEvents&) = delete;
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
    int count = 0;
};

} // namespace detail

/// Finishes the background work, then serves the main thread's events (zero timers and deletions handed to a later
/// turn included, as a running loop would) until a round delivers nothing; false only at the five-minute ceiling.
/// Timers not yet due are not waited for.
inline bool waitForEventsSettled() {
    const QDeadlineTimer ceiling(300000);
    detail::DeliveredEvents delivered;
    do {
        // As finishBackgroundWork(), within the ceiling.
        const bool idle = waitUntil(
            [] {
                return BackgroundWork::shared().waitForDone(std::chrono::milliseconds(10)) &&
                       QThreadPool::globalInstance()->waitForDone(10);
            },
            static_cast<int>(ceiling.remainingTime()));
        if (!idle) {
            return false;
        }
        delivered.count = 0;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (delivered.count > 0 && !ceiling.hasExpired());
    return delivered.count == 0;
}

} // namespace quorvel::testing
