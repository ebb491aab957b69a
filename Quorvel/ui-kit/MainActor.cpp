#include "Quorvel/ui-kit/MainActor.hpp"

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "foundation/ThreadHandOver.hpp"

namespace quorvel {

void runOnMainActor(std::function<void()> work) {
    if (isMainThread()) {
        work();
        return;
    }
    // What the work captured is made on this thread and read on the main thread after Qt's posted-event queue,
    // whose mutex ThreadSanitizer cannot see: told to it.
    static const char handOverToken = 0;
    announceHandOver(&handOverToken);
    // Taken out of the functor before it runs: Qt 6.4 keeps this thread's reference to the functor until
    // invokeMethod returns, so a functor still holding the work could end here, and with it what the work captured.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work = std::move(work)]() mutable {
            receiveHandOver(&handOverToken);
            std::exchange(work, nullptr)();
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
