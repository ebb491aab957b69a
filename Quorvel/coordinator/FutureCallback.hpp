#pragma once

// Runs a callback on the context's thread when a future has finished, without blocking that thread. The callback
// receives the finished future; `waitForFinished()` or `result()` then rethrows its error.
//
//     whenFinished(this, coordinator->queue().write(commit), [](QFuture<void>& done) { done.waitForFinished(); });
//
// The callback always comes from the context's event loop, after the call has returned, even when the future has
// already finished: `QFuture::then(context, …)` would run it inside the call then, so a signal it emits could
// reach its receiver before the caller is ready (a write done by a worker before the caller attached it).
//
// Used instead of coroutines: GCC 12 mishandles owning values around co_await (parameters copied bytewise,
// temporaries destroyed twice), which the address sanitizer showed.
//
// A callback that holds an object keeping the future's work alive (a coordinator) takes the application as its
// context, never that object: the watcher is the context's child, and releasing the last reference from inside the
// watcher would destroy the watcher twice.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <functional>

namespace quorvel {

template <class T> void whenFinished(QObject* context, QFuture<T> future, std::function<void(QFuture<T>&)> done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        QFuture<T> finished = watcher->future();
        watcher->deleteLater();
        done(finished);
    });
    watcher->setFuture(std::move(future));
}

} // namespace quorvel
