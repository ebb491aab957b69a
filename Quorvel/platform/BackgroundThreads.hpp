#pragma once

// The Qt side of the one door for background work (foundation/BackgroundWork.hpp). Work that answers a QFuture, or
// needs a QThread (timers, processes, Qt objects), runs on Qt threads of the same named pools, and the same
// registry drains the threads at quit: queued and running work ends with its result, so that code awaiting a
// future always reads one, and later work is refused:
//
//     QFuture<Font> loading = qt::runInBackground(BackgroundPool::git, [coordinator, id] { return load(id); });
//     auto font = co_await loading;
//
// As with QtConcurrent::run, an exception reaches the future (wrapped in QUnhandledException unless it is a
// QException) and a future cancelled before its work starts never runs it. Work submitted after the registry
// shut down never runs: its future holds CancellationError.

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include "foundation/BackgroundWork.hpp"
#include "foundation/CancellationError.hpp"

namespace quorvel::qt {

/// The Qt threads of a named pool, made on first use (the Git pool's are Qt's global pool).
QThreadPool& backgroundThreads(BackgroundPool pool);
/// Lets the registry's shutdown cancel `future`; false (and the future cancelled) when it has shut down already.
bool track(const QFuture<void>& future);

/// Runs `work` on the named pool's Qt threads (see above).
template <class Work> auto runInBackground(BackgroundPool pool, Work&& work) {
    using Result = std::invoke_result_t<std::decay_t<Work>>;
    if (BackgroundWork::shared().isShutDown()) {
        QPromise<Result> refused;
        refused.start();
        refused.setException(QUnhandledException(std::make_exception_ptr(CancellationError())));
        refused.finish();
        return refused.future();
    }
    auto future = QtConcurrent::run(&backgroundThreads(pool), std::forward<Work>(work));
    (void)track(QFuture<void>(future));
    return future;
}

/// Lets go of `value` on the named pool when this is its last owner: a diff tree as large as a font takes many
/// milliseconds to free, which the main thread must not spend.
template <class T> void releaseInBackground(BackgroundPool pool, std::shared_ptr<T> value) {
    if (value && value.use_count() == 1) {
        (void)qt::runInBackground(pool, [value = std::move(value)] {});
    }
}

} // namespace quorvel::qt
