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
    // Taken out where it runs: the functor may end here, after the main thread has run it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [carried = HandedOver<std::function<void()>>::make(std::move(work))] { carried->take()(); },
        Qt::QueuedConnection);
}

} // namespace quorvel
