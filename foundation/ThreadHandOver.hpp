#pragma once

// A hand-over between threads that goes through Qt, told to ThreadSanitizer. Debian's Qt is not built with it, so
// the order that Qt's own mutexes impose (a thread pool starting a task, a queued call reaching its thread) is
// invisible to the tool, and what the receiving side reads of the sender's writes looks like a race. The sender
// announces right before handing over, the receiver receives first thing; both name the same token. Without
// ThreadSanitizer both do nothing.
//
//     static const char token = 0;
//     announceHandOver(&token);
//     QMetaObject::invokeMethod(app, [] { receiveHandOver(&token); … }, Qt::QueuedConnection);

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace quorvel {

inline void announceHandOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void receiveHandOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

} // namespace quorvel
