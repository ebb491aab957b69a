#pragma once

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <memory>

#include "foundation/BackgroundWork.hpp"

namespace quorvel::testing {

// Waits until no work runs on the background pools (or Qt's own): such work may hand its result to the main thread
// and wait there, so the main thread keeps serving events meanwhile. A test's temporary folders wait for it before
// they go (testing/BackgroundReads.hpp), so no read of them is still under way.
inline void finishBackgroundWork() {
    const auto idle = [] {
        return BackgroundWork::shared().waitForDone(std::chrono::milliseconds(10)) &&
               QThreadPool::globalInstance()->waitForDone(10);
    };
    while (!idle()) {
        QCoreApplication::processEvents();
    }
}

// Ends the background work at a test program's end as the host does on quitting: the registry stops and drains
// every pool while the main thread serves what that work still hands it, before the program's statics (tables the
// work reads) go; then Qt's own pool is drained, also when the application lives until the process ends.
inline void endBackgroundWork() {
    BackgroundWork::shared().shutdownServing(
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); },
        [] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        });
    finishBackgroundWork();
}

// Ends a test program's application as the host does on quitting: background work is finished first (above), and
// leftover events that hold a model are delivered before Qt would end them under its own event lock.
template <class Application> void endApplication(std::unique_ptr<Application>& application) {
    finishBackgroundWork();
    QCoreApplication::sendPostedEvents();
    // Objects handed to deleteLater() (a closed pop-over) are deleted by a running event loop, which a test's end
    // never returns to: delete them as it would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    application.reset();
}

} // namespace quorvel::testing
