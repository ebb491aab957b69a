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

#include <memory>
#include <utility>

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

/// A value a call queued through Qt carries to the thread that runs it, taken out there. Qt 6.4 keeps the posting
/// thread's reference to a queued functor until invokeMethod returns, so the functor, and what it still holds, may
/// end on the posting thread after the call has run; what the call took out ends where it ran. Shared, so that the
/// functor only points at it; both hand-overs are told to ThreadSanitizer. runOnMainActor and
/// host::postToApplicationThread carry work so; a call to another receiver carries its value itself:
///
///     auto carried = HandedOver<Outcome>::make(std::move(outcome));
///     QMetaObject::invokeMethod(receiver, [receiver, carried] { receiver->deliver(carried->take()); },
///                               Qt::QueuedConnection);
template <class T> class HandedOver {
public:
    static std::shared_ptr<HandedOver> make(T value) {
        auto made = std::make_shared<HandedOver>(std::move(value));
        announceHandOver(made.get());
        return made;
    }

    explicit HandedOver(T value) : value_(std::move(value)) {}
    HandedOver(const HandedOver&) = delete;
    HandedOver& operator=(const HandedOver&) = delete;
    ~HandedOver() { receiveHandOver(this); }

    /// On the receiving thread: the value, leaving an empty one behind.
    T take() {
        receiveHandOver(this);
        T taken = std::exchange(value_, T{});
        announceHandOver(this);
        return taken;
    }

private:
    T value_;
};

} // namespace quorvel
