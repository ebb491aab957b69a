/*
 * Runs work on the application's thread: at once when already there, otherwise queued for its
 * event loop, so the caller may continue before the work has run.
 */
#include "ui-kit/MainActor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quorvel {

bool isMainThread() {
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void runOnMainActor(std::function<void()> work) {
    if (isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace quorvel
