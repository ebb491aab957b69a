#include "Quorvel/ui-kit/MainActor.hpp"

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
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work = std::move(work)] {
            receiveHandOver(&handOverToken);
            work();
        },
        Qt::QueuedConnection);
}

} // namespace quorvel
