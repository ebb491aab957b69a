#pragma once

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <memory>

#include "foundation/BackgroundWork.hpp"

namespace quorvel::testing {

// Ends a test program's application as the host does on quitting: work still running on the Git pool (or Qt's own)
// may hand its result to the main thread and wait there, so the main thread keeps serving events while it waits, and
// leftover events that hold a model are delivered before Qt would end them under its own event lock.
template <class Application> void endApplication(std::unique_ptr<Application>& application) {
    auto& git = BackgroundWork::shared().pool(BackgroundPool::git);
    while (!git.waitForDone(std::chrono::milliseconds(10)) || !QThreadPool::globalInstance()->waitForDone(10)) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents();
    // Objects handed to deleteLater() (a closed pop-over) are deleted by a running event loop, which a test's end
    // never returns to: delete them as it would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    application.reset();
}

} // namespace quorvel::testing
