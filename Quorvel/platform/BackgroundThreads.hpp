#pragma once

// The Qt side of the one door for background work (foundation/BackgroundWork.hpp). Work that answers a QFuture, or
// needs Qt's per-thread machinery (timers, processes, Qt objects with an event loop), runs on the threads of the
// same named pools, and the same registry drains it at quit: queued and running work ends with its result, so
// that code awaiting a future always reads one, and later work is refused:
//
//     QFuture<Font> loading = qt::runInBackground(BackgroundPool::git, [coordinator, id] { return load(id); });
//     auto font = co_await loading;
//
// As with QtConcurrent::run, an exception reaches the future (wrapped in QUnhandledException unless it is a
// QException) and a future cancelled before its work starts never runs it. Work submitted after the registry
// shut down never runs: its future holds CancellationError.

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QException>
#include <QFuture>
#include <QPromise>
#include <QUnhandledException>

#include "foundation/BackgroundWork.hpp"
#include "foundation/CancellationError.hpp"

namespace quorvel::qt {

namespace detail {

/// One piece of Qt work, counted from its submission until it has ended, so that the registry's shutdown awaits
/// it; `counted` is false once the registry has shut down (the work is refused).
class CountedWork {
public:
    CountedWork();
    CountedWork(CountedWork&& other) noexcept : counted(std::exchange(other.counted, false)) {}
    CountedWork& operator=(CountedWork&&) = delete;
    ~CountedWork() { end(); }
    void end();

    bool counted;
};

/// Gives a pool thread the event dispatcher that a QThread has from its start.
void prepareThread();

} // namespace detail

/// Runs `work` on the named pool's threads (see above).
template <class Work> auto runInBackground(BackgroundPool pool, Work&& work) {
    using Callable = std::decay_t<Work>;
    using Result = std::invoke_result_t<Callable&>;
    auto promise = std::make_shared<QPromise<Result>>();
    auto future = promise->future();
    promise->start();
    detail::CountedWork counted;
    if (!counted.counted) {
        promise->setException(QUnhandledException(std::make_exception_ptr(CancellationError())));
        promise->finish();
        return future;
    }
    // Refused by an ended pool, the work never runs and the promise, let go unfinished, reports a cancellation.
    (void)BackgroundWork::shared().run(pool, [promise, work = std::optional<Callable>(std::forward<Work>(work)),
                                              counted = std::move(counted)]() mutable {
        if (!promise->isCanceled()) {
            detail::prepareThread();
            try {
                if constexpr (std::is_void_v<Result>) {
                    (*work)();
                } else {
                    promise->addResult((*work)());
                }
            } catch (const QException& error) {
                promise->setException(error);
            } catch (...) {
                promise->setException(QUnhandledException(std::current_exception()));
            }
        }
        work.reset(); // what the work holds is let go here, before its end is reported
        promise->finish();
        counted.end();
    });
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
