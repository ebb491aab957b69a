#pragma once

// User notifications: the application's one notification centre, its delegate and the values they exchange.
//
//     center.setNotificationCategories(center.notificationCategories() + category);
//     center.add({"org.quorvel.Quorvel.SaveFileAtVersionToSuccess", content});
//
// The centre is shared by the host and its plug-ins; whoever registers categories adds to the ones present.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quorvel {

struct UserNotificationAction {
    enum Option : unsigned { authenticationRequired = 1, destructive = 2, foreground = 4 };

    QString identifier;
    QString title;
    unsigned options = 0;
    friend bool operator==(const UserNotificationAction&, const UserNotificationAction&) = default;
};

struct UserNotificationCategory {
    QString identifier;
    QList<UserNotificationAction> actions;
    QList<QString> intentIdentifiers;
    unsigned options = 0;
    friend bool operator==(const UserNotificationCategory&, const UserNotificationCategory&) = default;
};

struct UserNotificationContent {
    QString title;
    QString subtitle;
    QString body;
    QString categoryIdentifier;
    QVariantMap userInfo;
    friend bool operator==(const UserNotificationContent&, const UserNotificationContent&) = default;
};

struct UserNotificationRequest {
    QString identifier;
    UserNotificationContent content;
    friend bool operator==(const UserNotificationRequest&, const UserNotificationRequest&) = default;
};

/// How a notification is shown while the application is in front; none hides it.
enum UserNotificationPresentationOption : unsigned { badge = 1, sound = 2, list = 8, banner = 16 };

struct UserNotificationResponse {
    /// What the user did: an action's identifier, or one of the two below.
    QString actionIdentifier;
    UserNotificationRequest request;

    /// The user clicked the notification itself.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");
    /// The user dismissed it.
    static inline const QString dismissActionIdentifier = QStringLiteral("dismiss");
};

class UserNotificationCenter;

/// Answers the centre's two questions. Each method answers false when it does not handle that question, and then
/// must not call the completion; a method that answers true calls the completion exactly once. Called on any thread.
class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;

    virtual bool willPresent(UserNotificationCenter& center, const UserNotificationRequest& notification,
                             std::function<void(unsigned options)> completion);
    virtual bool didReceive(UserNotificationCenter& center, const UserNotificationResponse& response,
                            std::function<void()> completion);
};

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    /// The delegate, held weakly; empty when none is set or it has gone.
    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) { delegate_ = std::move(delegate); }

    QList<UserNotificationCategory> notificationCategories() const { return categories_; }
    /// Replaces every category; callers that share the centre add to notificationCategories().
    void setNotificationCategories(QList<UserNotificationCategory> categories) { categories_ = std::move(categories); }
    /// The category of that identifier; none when it is not registered.
    const UserNotificationCategory* category(const QString& identifier) const;

    /// Shows the notification, unless the delegate chooses no presentation for it.
    virtual void add(const UserNotificationRequest& request) = 0;

protected:
    /// The delegate's presentation options for a request; a banner when no delegate answers.
    void presentationOptions(const UserNotificationRequest& request, std::function<void(unsigned)> completion);
    /// Hands a response to the delegate; completion runs at once when no delegate answers.
    void deliver(
        const UserNotificationResponse& response, std::function<void()> completion = [] {});

private:
    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    QList<UserNotificationCategory> categories_;
};

} // namespace quorvel
