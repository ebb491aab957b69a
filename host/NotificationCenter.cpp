/*
 * Keeps a table of observers under a mutex and hands notifications to those whose name matches.
 * Both posts end in deliver(), either directly or through the application thread's queue. Delivery
 * first collects ids, then looks each one up again, so the table may change between two handlers.
 * Observers are called in the order they were added, as ids grow and the map is sorted by them.
 */
#include "host/NotificationCenter.hpp"

#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "host/ApplicationThread.hpp"

namespace quorvel::host {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated and never deleted, so that no static destructor ends it while objects going at
    // exit still call in.
    static auto* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverID NotificationCenter::addObserver(std::string name, QObject* context, Handler handler) {
    std::lock_guard lock(mutex_);
    const ObserverID id = nextID_++;
    // A QPointer turns null when its object dies; the flag tells that case from an observer added
    // without a context.
    observers_.emplace(id, Observer{std::move(name), context, context != nullptr, std::move(handler)});
    if (context) {
        QObject::connect(context, &QObject::destroyed, [this, id] { removeObserver(id); });
    }
    return id;
}

void NotificationCenter::removeObserver(ObserverID id) {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void NotificationCenter::post(std::string_view name, std::any object, QVariantMap userInfo) {
    post(Notification{std::string(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    auto* app = QCoreApplication::instance();
    // Without an application object there is no main thread to queue for, so delivery happens on
    // the caller's.
    if (!app || QThread::currentThread() == app->thread()) {
        deliver(notification);
        return;
    }
    postToApplicationThread([this, notification = std::move(notification)] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification& notification) {
    // Handlers may add or remove observers: call a snapshot, skipping those removed meanwhile.
    std::vector<ObserverID> ids;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, observer] : observers_) {
            if (observer.name.empty() || observer.name == notification.name) {
                ids.push_back(id);
            }
        }
    }
    for (ObserverID id : ids) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            auto it = observers_.find(id);
            if (it == observers_.end() || (it->second.hasContext && !it->second.context)) {
                continue;
            }
            handler = it->second.handler;
        }
        // Called on a copy with the mutex released: a handler that adds or removes observers would
        // otherwise deadlock on it.
        handler(notification);
    }
}

} // namespace quorvel::host
