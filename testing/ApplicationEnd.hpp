#pragma once

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <memory>

#include "foundation/BackgroundWork.hpp"

namespace quorvel::testing {

// Waits until no work runs on the Git pool (or Qt's own): such work may hand its result to the main thread and wait
// there, so the main thread keeps serving events meanwhile. A test calls it before its repository folder goes, so
// no read of it is still under way (libgit2 leaks some of what it had loaded when a repository vanishes mid-read).
inline void finishBackgroundWork() {
    auto& git = BackgroundWork::shared().pool(BackgroundPool::git);
    while (!git.waitForDone(std::chrono::milliseconds(10)) || !QThreadPool::globalInstance()->waitForDone(10)) {
        QCoreApplication::processEvents();
    }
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
