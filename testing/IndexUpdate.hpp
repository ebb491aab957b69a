#pragma once

// Staging from a test or a benchmark through the path the application takes: updateIndexAsync, with the main
// thread's event loop served until its answer comes, so that no second copy of the staging steps is kept to be
// tested in place of the application's.
//
//     quorvel::testing::updateIndex(*coordinator, actions); // throws what the update failed with

#include <utility>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/coordinator/StagingActions.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace quorvel::testing {

/// Updates the index and returns once the update has finished and what it posted to the main thread (its signal)
/// has been delivered; rethrows its error. Call it on the main thread, with an application object made.
inline void updateIndex(GitCoordinator& coordinator, StagingActions actions) {
    QFuture<void> update = coordinator.updateIndexAsync(std::move(actions));
    if (!update.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<void> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(update);
        // A watcher set on a finished future still reports it, from the loop.
        loop.exec();
    }
    QCoreApplication::processEvents();
    update.waitForFinished();
}

} // namespace quorvel::testing
