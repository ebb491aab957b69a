#include "Quorvel/ui-kit/MainActor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace quorvel {

void runOnMainActor(std::function<void()> work) {
    if (isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace quorvel
