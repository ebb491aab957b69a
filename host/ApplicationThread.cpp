/*
 * Queues work on the application object's event loop; even when posted from that thread, it runs
 * only after control returns to the loop.
 */
#include "host/ApplicationThread.hpp"

#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "foundation/ThreadHandOver.hpp"

namespace quorvel::host {

void postToApplicationThread(std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [carried = HandedOver<std::function<void()>>::make(std::move(work))] { carried->take()(); },
        Qt::QueuedConnection);
}

} // namespace quorvel::host
