#pragma once

// Test support: a temporary repository (git's own test helper) with a coordinator over it.

#include <chrono>
#include <memory>
#include <thread>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "testing/Fixtures.hpp"
#include "testing/TemporaryRepository.hpp"

#include <QCoreApplication>
#include <QFuture>

namespace quorvel::testing {

using git::testing::TemporaryRepository;

inline std::shared_ptr<GitCoordinator> coordinatorFor(const TemporaryRepository& repository) {
    return GitCoordinator::make(git::Repository::open(repository.path()));
}

/// Waits for a future while the main thread's posted work runs (continuations and signals sent to it), as the
/// event loop of the application would; then delivers what was posted last.
template <class T> void awaitOnMainThread(const QFuture<T>& future) {
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
}

/// Waits until the coordinator's queue is done with every operation added so far. A failed operation's exception
/// is stored in its future and the future finished inside Qt, which ThreadSanitizer does not see, so it cannot tell
/// that the exception (its message is copied by libstdc++, which it does not see either) was made before the
/// caller reads it. The queue's thread takes the queue's lock after finishing the future, and this wait takes it
/// after that: call it before reading an exception taken from a future. Nothing may wait for the main thread.
inline void awaitQueueRelease(GitCoordinator& coordinator) {
    coordinator.queue().waitUntilIdle();
}

/// A repository whose file was committed with `before` and then changed to `after`.
inline void commitThenChange(const TemporaryRepository& repository, const std::string& path, std::string_view before,
                             std::string_view after) {
    repository.write(path, before);
    repository.commitAll();
    repository.write(path, after);
}

/// The working copy's row of a path, as the working copy builds it (a leaf unless said otherwise).
inline StatusEntry rowOf(GitCoordinator& coordinator, const RelativeFilePath& path,
                         StatusEntry::Role role = StatusEntry::Role::leaf) {
    const auto files = coordinator.read([](git::Repository& repository) { return repository.status().files; }).result();
    for (const auto& file : files) {
        if (file.path.handle(git::StatusArea::workingTree) == path) {
            return StatusEntry{StatusEntry::View::system(file.path), path.string(), 0, file.status, role, file.oid};
        }
    }
    throw std::runtime_error("no status row for " + path.string());
}

} // namespace quorvel::testing
