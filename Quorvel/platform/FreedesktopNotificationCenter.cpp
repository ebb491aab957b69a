/*
 * Turns notification requests into asynchronous Notify calls and the service's signals back into
 * responses. A request passes from add, through the presentation options if the application is in
 * front, to send. The id in the service's reply then files it in shown_, where actionInvoked finds
 * it for deliver and notificationClosed removes it. The mutex guards shown_ only.
 */
#include "Quorvel/platform/FreedesktopNotificationCenter.hpp"

#include "Quorvel/platform/Logging.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QMetaObject>

namespace quorvel {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(std::function<QDBusConnection()> connect, QObject* parent)
    : QObject(parent), connect_(std::move(connect)) {}

QDBusConnection& FreedesktopNotificationCenter::connection() {
    // Runs once, so the signals are subscribed a single time. A connection that is not open at
    // that moment is kept as it is and not asked for again.
    std::call_once(connected_, [this] {
        connection_ = connect_();
        if (connection_->isConnected()) {
            connection_->connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                 SLOT(actionInvoked(uint, QString)));
            connection_->connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                                 SLOT(notificationClosed(uint, uint)));
        }
    });
    return *connection_;
}

FreedesktopNotificationCenter& FreedesktopNotificationCenter::current() {
    // Never deleted, so no destructor of the centre runs during static destruction.
    static auto* center = new FreedesktopNotificationCenter();
    return *center;
}

QVariantList FreedesktopNotificationCenter::notifyArguments(const QString& applicationName,
                                                            const UserNotificationRequest& request,
                                                            const UserNotificationCategory* category) {
    // The list alternates key and title, so every key needs a partner, even an empty one. A
    // category with one action gives four entries: the default key, an empty title, the action's
    // identifier and its title.
    QStringList actions{UserNotificationResponse::defaultActionIdentifier, QString()};
    if (category) {
        for (const auto& action : category->actions) {
            actions << action.identifier << action.title;
        }
    }
    const auto& content = request.content;
    QStringList body;
    if (!content.subtitle.isEmpty()) {
        body << content.subtitle;
    }
    if (!content.body.isEmpty()) {
        body << content.body;
    }
    // Order and exact types form the call's D-Bus signature, hence the explicit uint and int. Id 0
    // replaces no earlier notification, and -1 leaves the display time to the service.
    return {applicationName, uint(0),       QString(), content.title, body.join(QLatin1Char('\n')),
            actions,         QVariantMap(), int(-1)};
}

void FreedesktopNotificationCenter::add(const UserNotificationRequest& request) {
    // The system shows notifications of a background application itself; in front, the delegate decides.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        send(request);
        return;
    }
    presentationOptions(request, [this, request](unsigned options) {
        if (options & (UserNotificationPresentationOption::banner | UserNotificationPresentationOption::list)) {
            // Brings send to this object's thread: called directly if the options arrive there,
            // queued otherwise. With neither banner nor list, nothing is sent.
            QMetaObject::invokeMethod(this, [this, request] { send(request); });
        }
    });
}

void FreedesktopNotificationCenter::send(const UserNotificationRequest& request) {
    if (!connection().isConnected()) {
        qCWarning(log::notifications) << "no session bus; notification" << request.identifier << "dropped";
        return;
    }
    auto message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    message.setArguments(notifyArguments(QGuiApplication::applicationDisplayName(), request,
                                         category(request.content.categoryIdentifier)));
    auto* watcher = new QDBusPendingCallWatcher(connection().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            qCWarning(log::notifications)
                << "notification" << request.identifier << "not shown:" << reply.error().message();
            return;
        }
        const std::lock_guard lock(mutex_);
        // The id exists only once the service has replied, so the request is filed here and not
        // when it is sent.
        shown_.insert(reply.value(), request);
    });
}

void FreedesktopNotificationCenter::actionInvoked(uint id, const QString& actionKey) {
    UserNotificationRequest request;
    {
        const std::lock_guard lock(mutex_);
        const auto found = shown_.constFind(id);
        if (found == shown_.constEnd()) {
            return; // another application's notification
        }
        // Copied so that the lock is released before deliver runs: the mutex is not recursive, and
        // the entry may be removed meanwhile.
        request = *found;
    }
    deliver({actionKey, request});
}

void FreedesktopNotificationCenter::notificationClosed(uint id, uint) {
    const std::lock_guard lock(mutex_);
    // Keeps shown_ from growing with closed notifications; an id that is not in it, such as
    // another application's, changes nothing.
    shown_.remove(id);
}

} // namespace quorvel
