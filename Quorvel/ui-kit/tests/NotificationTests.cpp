// The notification coordinator inside a centre that the host owns: its category beside the host's, its own
// notifications answered, everything else handed to the host's delegate.

#include "Quorvel/ui-kit/UserNotificationsCoordinator.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

class FakeCenter final : public UserNotificationCenter {
public:
    void add(const UserNotificationRequest& request) override { added.push_back(request); }
    std::vector<UserNotificationRequest> added;
};

class FakeWorkspace final : public Workspace {
public:
    // Each call is stored as one list, so the size of revealed counts calls, not files.
    void activateFileViewerSelecting(const QList<QUrl>& urls) override { revealed.push_back(urls); }
    std::vector<QList<QUrl>> revealed;
};

// Plays a delegate that was there before the coordinator. It answers with list and sound, which
// differs from both the coordinator's banner and the 0 for no presentation, so the options alone
// tell who answered.
class HostDelegate final : public UserNotificationCenterDelegate {
public:
    bool willPresent(UserNotificationCenter& center, const UserNotificationRequest& notification,
                     std::function<void(unsigned)> completion) override {
        presented.push_back(notification.identifier);
        // Kept to check that the host is handed its own centre and not some substitute.
        centers.push_back(&center);
        completion(UserNotificationPresentationOption::list | UserNotificationPresentationOption::sound);
        return true;
    }
    bool didReceive(UserNotificationCenter&, const UserNotificationResponse& response,
                    std::function<void()> completion) override {
        received.push_back(response.actionIdentifier);
        completion();
        return true;
    }
    std::vector<QString> presented, received;
    std::vector<UserNotificationCenter*> centers;
};

// The file is a variant rather than a string, so that tests can also send a number or nothing at
// all.
UserNotificationRequest saveNotification(QVariant file) {
    return {UserNotificationsCoordinator::saveFileRequestIdentifier(),
            {"Saved", "", "Sans.glyphs", UserNotificationsCoordinator::categoryIdentifier(), {{"file", file}}}};
}

// Neither the identifier nor the category belongs to the coordinator, so it must treat this as
// someone else's.
UserNotificationRequest foreignNotification() {
    return {"host.export", {"Exported", "", "", "host.category", {}}};
}

class NotificationsTest : public ::testing::Test {
protected:
    FakeCenter center_;
    FakeWorkspace workspace_;
    // Declared after the centre and the workspace because it is built from both, and members are
    // created in the order of declaration.
    std::shared_ptr<UserNotificationsCoordinator> coordinator_ =
        std::make_shared<UserNotificationsCoordinator>(center_, workspace_);

    unsigned present(const UserNotificationRequest& request) {
        // No test expects 999, so it shows up if the completion is not called. The completion
        // writes to these locals, so it has to run before willPresent returns.
        unsigned options = 999;
        int calls = 0;
        EXPECT_TRUE(coordinator_->willPresent(center_, request, [&](unsigned chosen) {
            options = chosen;
            ++calls;
        }));
        EXPECT_EQ(calls, 1);
        return options;
    }
    void respond(const QString& action, const UserNotificationRequest& request) {
        int calls = 0;
        EXPECT_TRUE(coordinator_->didReceive(center_, {action, request}, [&] { ++calls; }));
        EXPECT_EQ(calls, 1);
    }
};

TEST_F(NotificationsTest, CategoryIsAddedBesideTheHostsAndIdentifiersAreExact) {
    // Set before activation, to show that the coordinator adds its category to the existing ones
    // instead of overwriting them.
    center_.setNotificationCategories({{"host.category", {{"host.open", "Open", 0}}, {}, 0}});
    coordinator_->activate();
    coordinator_->activate(); // once more: still one category of ours
    const auto categories = center_.notificationCategories();
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[0].identifier, "host.category");
    EXPECT_EQ(categories[1].identifier, "org.quorvel.Quorvel.file");
    ASSERT_EQ(categories[1].actions.size(), 1);
    EXPECT_EQ(categories[1].actions[0],
              (UserNotificationAction{"org.quorvel.Quorvel.showInFinder", "Show in Finder", 1}));
    EXPECT_EQ(UserNotificationsCoordinator::saveFileRequestIdentifier(),
              "org.quorvel.Quorvel.SaveFileAtVersionToSuccess");
    EXPECT_EQ(center_.delegate(), coordinator_);
    // No delegate was set before activation, so there is none to pass questions on to.
    EXPECT_FALSE(coordinator_->originalDelegate());
}

TEST_F(NotificationsTest, WithoutHostDelegateOwnNotificationsShowAsBannersAndOthersNot) {
    coordinator_->activate();
    EXPECT_EQ(present(saveNotification("file:///tmp/a.glyphs")), unsigned(UserNotificationPresentationOption::banner));
    EXPECT_EQ(present(foreignNotification()), 0u);
    // With no host to ask, the response still has to be completed; respond() checks that.
    respond(UserNotificationResponse::defaultActionIdentifier, foreignNotification());
    EXPECT_TRUE(workspace_.revealed.empty());
}

TEST_F(NotificationsTest, ForeignQuestionsReachTheHostsDelegateUnchanged) {
    auto host = std::make_shared<HostDelegate>();
    // The host's delegate must be in place before activation, which takes over its position and
    // remembers it as the original.
    center_.setDelegate(host);
    coordinator_->activate();
    EXPECT_EQ(coordinator_->originalDelegate(), host);
    EXPECT_EQ(present(foreignNotification()),
              unsigned(UserNotificationPresentationOption::list | UserNotificationPresentationOption::sound));
    EXPECT_EQ(host->presented, std::vector<QString>{"host.export"});
    EXPECT_EQ(host->centers, std::vector<UserNotificationCenter*>{&center_});
    respond("host.open", foreignNotification());
    EXPECT_EQ(host->received, std::vector<QString>{"host.open"});

    present(saveNotification("file:///tmp/a.glyphs")); // ours: the host is not asked
    EXPECT_EQ(host->presented.size(), 1u);

    // The test holds the pointer that keeps the host alive, and the coordinator must not prolong
    // its life. Once it is gone the answer is the same as if there had been no host.
    host.reset(); // the host's delegate went away: foreign questions get no presentation
    EXPECT_EQ(present(foreignNotification()), 0u);
}

TEST_F(NotificationsTest, ShowInFinderRevealsTheSavedFileOnly) {
    coordinator_->activate();
    respond("org.quorvel.Quorvel.showInFinder", saveNotification("file:///Users/d/Sans%202.glyphs"));
    ASSERT_EQ(workspace_.revealed.size(), 1u);
    // The text is read as a URL, so "%20" becomes the space in "Sans 2.glyphs".
    EXPECT_EQ(workspace_.revealed[0], QList<QUrl>{QUrl::fromLocalFile("/Users/d/Sans 2.glyphs")});

    // None of these may reveal anything: a click on the notification itself, a file that is a
    // number, a missing file, and a URL whose bracket is left open. Each is still completed once,
    // and the count stays at the 1 from above.
    respond(UserNotificationResponse::defaultActionIdentifier, saveNotification("file:///tmp/a.glyphs"));
    respond("org.quorvel.Quorvel.showInFinder", saveNotification(42));
    respond("org.quorvel.Quorvel.showInFinder", saveNotification(QVariant()));
    respond("org.quorvel.Quorvel.showInFinder", saveNotification("http://[::1"));
    EXPECT_EQ(workspace_.revealed.size(), 1u);
}

} // namespace
} // namespace quorvel
