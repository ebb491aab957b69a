// The notification centre: what it asks its delegate, and what it sends to the desktop's notification service.

#include "Quorvel/platform/FreedesktopNotificationCenter.hpp"

#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/EventLoop.hpp"
#include "testing/LogCapture.hpp"

namespace quorvel {
namespace {

// An application for the centre's queued calls, on the offscreen platform.
class GuiEnvironment : public ::testing::Environment {
public:
    // The platform must be chosen before the application is constructed, as Qt reads the variable
    // then. A value already set in the environment is kept.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Static, because QGuiApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "quorvel-platform-tests";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Ends the application after the last test rather than during static destruction.
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QGuiApplication> application_;
};

// Registered during static initialisation, before the tests are run. GoogleTest takes ownership of
// the environment, so nothing here may delete it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Makes the centre's protected helpers callable from a test and records their results instead of
// showing anything.
class RecordingCenter final : public UserNotificationCenter {
public:
    void add(const UserNotificationRequest& request) override {
        presentationOptions(request, [this](unsigned options) { shown.push_back(options); });
    }
    void respond(const UserNotificationResponse& response) {
        deliver(response, [this] { ++completions; });
    }
    std::vector<unsigned> shown;
    int completions = 0;
};

// Handles both questions and calls each completion before returning true, so the tests see the
// results at once, without an event loop.
class DeclaringDelegate final : public UserNotificationCenterDelegate {
public:
    bool willPresent(UserNotificationCenter&, const UserNotificationRequest&,
                     std::function<void(unsigned)> completion) override {
        completion(UserNotificationPresentationOption::sound);
        return true;
    }
    bool didReceive(UserNotificationCenter&, const UserNotificationResponse& response,
                    std::function<void()> completion) override {
        actions.push_back(response.actionIdentifier);
        completion();
        return true;
    }
    std::vector<QString> actions;
};

// Goes through three states of one centre: no delegate yet, a living delegate, and a delegate that
// has been destroyed.
TEST(UserNotificationCenter, AsksItsDelegateWhileItLivesAndAnswersItselfOtherwise) {
    RecordingCenter center;
    center.add({"a", {}});
    center.respond({"x", {}});
    // The centre's own answer is both options in one value: 16 | 8 = 24.
    EXPECT_EQ(center.shown, std::vector<unsigned>{UserNotificationPresentationOption::banner |
                                                  UserNotificationPresentationOption::list});
    EXPECT_EQ(center.completions, 1);

    auto delegate = std::make_shared<DeclaringDelegate>();
    center.setDelegate(delegate);
    center.add({"b", {}});
    center.respond({"y", {}});
    EXPECT_EQ(center.shown.back(), unsigned(UserNotificationPresentationOption::sound));
    EXPECT_EQ(delegate->actions, std::vector<QString>{"y"});
    // Two and not three: the delegate ran the completion for "y", and the centre did not run it a
    // second time.
    EXPECT_EQ(center.completions, 2);

    delegate.reset(); // held weakly
    // The test held the only shared reference, so locking the weak pointer now gives null and the
    // centre completes "z" itself.
    EXPECT_FALSE(center.delegate());
    center.respond({"z", {}});
    EXPECT_EQ(center.completions, 3);
}

// Looks for the second of two categories, so a lookup that merely returned the first would fail.
TEST(UserNotificationCenter, LooksUpCategoriesByIdentifier) {
    RecordingCenter center;
    center.setNotificationCategories({{"host", {}, {}, 0}, {"org.quorvel.Quorvel.file", {}, {}, 0}});
    ASSERT_TRUE(center.category("org.quorvel.Quorvel.file"));
    EXPECT_EQ(center.category("org.quorvel.Quorvel.file")->identifier, "org.quorvel.Quorvel.file");
    EXPECT_FALSE(center.category("missing"));
}

TEST(FreedesktopNotifications, NotifyArgumentsCarryTheCategoryActions) {
    const UserNotificationCategory category{
        "org.quorvel.Quorvel.file", {{"org.quorvel.Quorvel.showInFinder", "Show in Finder", 1}}, {}, 0};
    const auto arguments = FreedesktopNotificationCenter::notifyArguments(
        "Quorvel", {"id", {"Saved", "Sans at 1a2b3c4", "Sans.glyphs", category.identifier, {}}}, &category);
    // Fatal on failure, because the lines below index into the list up to position 7.
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), "Quorvel");
    EXPECT_EQ(arguments[3].toString(), "Saved");
    // Subtitle and body share the one body argument, separated by a line break.
    EXPECT_EQ(arguments[4].toString(), "Sans at 1a2b3c4\nSans.glyphs");
    // Identifiers and labels alternate in the list. The pair for a click on the notification
    // itself comes first, then the category's own action.
    EXPECT_EQ(arguments[5].toStringList(),
              (QStringList{"default", "", "org.quorvel.Quorvel.showInFinder", "Show in Finder"}));
    // An expiry of -1 leaves the time on screen to the notification service.
    EXPECT_EQ(arguments[7].toInt(), -1);
}

TEST(FreedesktopNotifications, WithoutABusNotificationsAreDropped) {
    // Has to exist before the notification is added, or the warning could be missed.
    const testing::LogCapture log;
    // No connection was opened under this name, so the object returned is not connected.
    FreedesktopNotificationCenter center([] { return QDBusConnection(QStringLiteral("quorvel-no-bus")); });
    center.add({"id", {"Saved", "", "", "", {}}});
    const auto dropped = [&] {
        const auto entries = log.captured();
        return std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.type == QtWarningMsg && entry.message.find("dropped") != std::string::npos;
        });
    };
    // In front, the centre sends on a later turn of the event loop.
    EXPECT_TRUE(testing::waitUntil(dropped)) << "a warning says the notification is dropped";
    // The check relies on a pending call's watcher being a child of the centre.
    EXPECT_TRUE(center.findChildren<QDBusPendingCallWatcher*>().empty()) << "no call is made";
}
// The centre asks for the session bus only to send: a program that never notifies (the plug-in's tests, most
// sessions) keeps no bus connection, nor the thread Qt runs it on, to its end.
TEST(FreedesktopNotifications, TheBusIsAskedForOnlyToSend) {
    {
        const FreedesktopNotificationCenter desktops;
        // Qt keeps the default session bus under this name. Looking it up by name opens nothing,
        // but the check fails if something in the process asked for the session bus earlier.
        EXPECT_TRUE(QDBusConnection(QStringLiteral("qt_default_session_bus")).name().isEmpty())
            << "no session bus connection is made";
    }
    int asked = 0;
    FreedesktopNotificationCenter center([&] {
        ++asked;
        return QDBusConnection(QStringLiteral("quorvel-no-bus"));
    });
    // Construction alone must not ask for the bus.
    EXPECT_EQ(asked, 0);
    center.add({"id", {"Saved", "", "", "", {}}});
    center.add({"id2", {"Saved", "", "", "", {}}});
    EXPECT_TRUE(testing::waitUntil([&] { return asked > 0; })) << "sending asks for it";
    // Two notifications were added, yet one request for the bus is expected by the time the wait
    // ends.
    EXPECT_EQ(asked, 1) << "once";
}

} // namespace
} // namespace quorvel
