#pragma once

// The notification centre over the freedesktop notification service (org.freedesktop.Notifications on the
// session bus). A category's actions become the notification's buttons; a click on the notification itself is
// the default action. Without a session bus or service, notifications are dropped with a warning. The bus is
// asked for only when the first notification is sent: an application that never notifies keeps no connection
// (and no thread of Qt's bus) to its end.

#include "Quorvel/platform/UserNotificationCenter.hpp"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <mutex>
#include <optional>

namespace quorvel {

class FreedesktopNotificationCenter final : public QObject, public UserNotificationCenter {
    Q_OBJECT

public:
    /// Over the connection `connect` answers when the first notification is sent.
    explicit FreedesktopNotificationCenter(std::function<QDBusConnection()> connect = &QDBusConnection::sessionBus,
                                           QObject* parent = nullptr);

    /// The application's centre over the session bus, made on first use.
    static FreedesktopNotificationCenter& current();

    void add(const UserNotificationRequest& request) override;

    /// The arguments of the Notify call for a request under its category (none when it has no category).
    static QVariantList notifyArguments(const QString& applicationName, const UserNotificationRequest& request,
                                        const UserNotificationCategory* category);

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    void send(const UserNotificationRequest& request);
    /// The connection, made (and listened to) on first use.
    QDBusConnection& connection();

    std::function<QDBusConnection()> connect_;
    std::once_flag connected_;
    std::optional<QDBusConnection> connection_;
    std::mutex mutex_;
    QHash<uint, UserNotificationRequest> shown_;
};

} // namespace quorvel
