#pragma once

// The plug-in's place in the application's notification centre, which the host owns: it becomes the centre's
// delegate, answers for the plug-in's own notifications (the banner after a version was saved, with its
// "Show in Finder" action) and hands every other question on to the delegate that was there before. Its
// category is added beside the host's, which stay registered.
//
//     UserNotificationsCoordinator::shared()->activate();   // once, at start-up

#include "Quorvel/platform/UserNotificationCenter.hpp"
#include "Quorvel/platform/Workspace.hpp"

#include <memory>

namespace quorvel {

class UserNotificationsCoordinator final : public UserNotificationCenterDelegate,
                                           public std::enable_shared_from_this<UserNotificationsCoordinator> {
public:
    /// The centre and the workspace outlive the coordinator.
    UserNotificationsCoordinator(UserNotificationCenter& center, Workspace& workspace);

    /// Over the application's centre, made on first use.
    static std::shared_ptr<UserNotificationsCoordinator> shared();

    static QString categoryIdentifier();        ///< "org.quorvel.Quorvel.file"
    static QString showInFinderIdentifier();    ///< "org.quorvel.Quorvel.showInFinder"
    static QString saveFileRequestIdentifier(); ///< "org.quorvel.Quorvel.SaveFileAtVersionToSuccess"
    static inline const QString fileKey = QStringLiteral("file");

    /// Takes the delegate role, remembering the previous delegate weakly, and adds the plug-in's category.
    void activate();

    /// The delegate before activation, while it lives.
    std::shared_ptr<UserNotificationCenterDelegate> originalDelegate() const { return originalDelegate_.lock(); }

    bool willPresent(UserNotificationCenter& center, const UserNotificationRequest& notification,
                     std::function<void(unsigned options)> completion) override;
    bool didReceive(UserNotificationCenter& center, const UserNotificationResponse& response,
                    std::function<void()> completion) override;

private:
    UserNotificationCenter& center_;
    Workspace& workspace_;
    std::weak_ptr<UserNotificationCenterDelegate> originalDelegate_;
};

} // namespace quorvel
