#pragma once

// Work a worker hands to the application's thread:
//
//     postToApplicationThread([weak, font = std::move(font)] { if (auto self = weak.lock()) self->take(font); });
//
// The work is taken out of Qt's queued functor where it runs, so that it, and what it captured, ends on the
// application's thread: Qt 6.4 keeps the posting thread's reference to a queued functor until invokeMethod returns,
// and the functor may end there, after the call has run. Both hand-overs are told to ThreadSanitizer.

#include <functional>

namespace quorvel::host {

/// Queues `work` to the application's thread and returns without waiting; without an application it is dropped.
void postToApplicationThread(std::function<void()> work);

} // namespace quorvel::host
