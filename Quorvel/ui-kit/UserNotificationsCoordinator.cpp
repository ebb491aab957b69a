/*
 * Puts a coordinator in front of the notification centre's existing delegate. `activate` must run
 * first: it stores the previous delegate, installs this object and registers the category with its
 * action. From then on the two callbacks answer for the plug-in's own notifications and offer the
 * rest to the stored delegate, finishing the request themselves if it is gone or declines. Both
 * return true on every path.
 */
#include "Quorvel/ui-kit/UserNotificationsCoordinator.hpp"

#include "Quorvel/model/QtText.hpp"
#include "Quorvel/platform/FreedesktopNotificationCenter.hpp"
#include "Quorvel/ui-kit/Bundle.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

#include <QUrl>

namespace quorvel {

namespace {

QString identifier(const char* suffix) {
    return toQString(bundleIdentifier) + QLatin1String(suffix);
}

} // namespace

UserNotificationsCoordinator::UserNotificationsCoordinator(UserNotificationCenter& center, Workspace& workspace)
    : center_(center), workspace_(workspace) {}

// Built on the first call and held by the static. `activate` relies on shared ownership: without
// it, `weak_from_this` would be empty and the centre would get no delegate.
std::shared_ptr<UserNotificationsCoordinator> UserNotificationsCoordinator::shared() {
    static const auto coordinator =
        std::make_shared<UserNotificationsCoordinator>(FreedesktopNotificationCenter::current(), Workspace::shared());
    return coordinator;
}

QString UserNotificationsCoordinator::categoryIdentifier() {
    return identifier(".file");
}

QString UserNotificationsCoordinator::showInFinderIdentifier() {
    return identifier(".showInFinder");
}

QString UserNotificationsCoordinator::saveFileRequestIdentifier() {
    return identifier(".SaveFileAtVersionToSuccess");
}

void UserNotificationsCoordinator::activate() {
    // On a repeated activation the centre already holds this object; storing it as the original
    // would make the callbacks forward to themselves without end.
    if (center_.delegate().get() != this) {
        originalDelegate_ = center_.delegate();
    }
    center_.setDelegate(weak_from_this());
    const UserNotificationAction showInFinder{
        showInFinderIdentifier(), toQString(strings::fileActions().text("show-in-finder", "Show in Finder")),
        UserNotificationAction::authenticationRequired};
    const UserNotificationCategory category{categoryIdentifier(), {showInFinder}, {}, 0};
    // The host's categories stay: ours replaces only an earlier registration of itself.
    auto categories = center_.notificationCategories();
    categories.removeIf([](const auto& existing) { return existing.identifier == categoryIdentifier(); });
    categories.append(category);
    center_.setNotificationCategories(std::move(categories));
}

// Recognises its own notification by the request identifier, whereas `didReceive` goes by the
// category.
bool UserNotificationsCoordinator::willPresent(UserNotificationCenter& center,
                                               const UserNotificationRequest& notification,
                                               std::function<void(unsigned)> completion) {
    if (notification.identifier == saveFileRequestIdentifier()) {
        completion(UserNotificationPresentationOption::banner);
        return true;
    }
    // A true result leaves the completion to the original delegate; on false it is called here
    // with 0, so no presentation option is chosen.
    if (auto original = originalDelegate(); original && original->willPresent(center, notification, completion)) {
        return true;
    }
    completion(0);
    return true;
}

bool UserNotificationsCoordinator::didReceive(UserNotificationCenter& center, const UserNotificationResponse& response,
                                              std::function<void()> completion) {
    if (response.request.content.categoryIdentifier != categoryIdentifier()) {
        if (auto original = originalDelegate(); original && original->didReceive(center, response, completion)) {
            return true;
        }
        completion();
        return true;
    }
    // Other actions on the plug-in's category do nothing here and are not forwarded, but still
    // reach the completion below.
    if (response.actionIdentifier == showInFinderIdentifier()) {
        const auto file = response.request.content.userInfo.value(fileKey);
        // A missing key yields an invalid variant, which fails this type check, so the file viewer
        // is not opened.
        if (file.typeId() == QMetaType::QString) {
            const QUrl url(file.toString(), QUrl::StrictMode);
            if (url.isValid() && !url.isEmpty()) {
                workspace_.activateFileViewerSelecting({url});
            }
        }
    }
    completion();
    return true;
}

} // namespace quorvel
