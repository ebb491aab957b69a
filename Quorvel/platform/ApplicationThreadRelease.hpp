#pragma once

// Hands the last reference of an object that belongs to the application's thread (a QObject, a model the interface
// reads) from a worker to that thread:
//
//     qt::releaseOnApplicationThread(std::move(self));   // on a pool thread, as the worker's last act
//
// A functor given to QMetaObject::invokeMethod does not do it: Qt 6.4 holds its own reference to the functor on the
// posting thread until invokeMethod returns, so when the application's thread has run the call by then, the functor,
// and whatever it holds, ends on the worker.

#include <memory>

namespace quorvel::qt {

/// Lets go of `value` on the application's thread: at once when called there or when no application exists,
/// otherwise once that thread's event loop delivers it (or the application ends with it undelivered).
void releaseOnApplicationThread(std::shared_ptr<const void> value);

} // namespace quorvel::qt
