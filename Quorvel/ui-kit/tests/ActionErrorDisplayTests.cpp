// What a failed action looks like: silence for a cancellation, a log line, the caller's handler, then the alert.

#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "foundation/CancellationError.hpp"
#include "git/Error.hpp"
#include "testing/LogCapture.hpp"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <system_error>

namespace quorvel {
namespace {

using testing::LogCapture;

// Searches all widgets, so it finds alerts with and without a parent window. Those built but never
// shown, or already dismissed, do not count.
std::vector<QMessageBox*> openAlerts() {
    std::vector<QMessageBox*> alerts;
    for (auto* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            alerts.push_back(box);
        }
    }
    return alerts;
}

/// Dismisses the application-modal alert once it runs, remembering its texts.
struct ModalDismisser {
    QString text, informativeText;
    // Must be created before the call that blocks in the alert: the timer fires in the event loop
    // which the alert runs. The object must outlive that moment, since the timer writes into it.
    ModalDismisser() {
        QTimer::singleShot(0, [this] {
            auto* modal = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ends only this callback, not the test; the texts then stay empty and the comparisons
            // in the test fail too.
            ASSERT_TRUE(modal);
            text = modal->text();
            informativeText = modal->informativeText();
            modal->done(QMessageBox::Ok);
        });
    }
};

// Each part comes back in the alert: the path in its text; the message, 11, -3 and the function
// name in its informative text.
git::Error fileNotFound() {
    return git::Error(git::Error::Libgit2{git::ErrorKind::FileNotFound{RelativeFilePath::raw("a/b.glyphs").value()}, -3,
                                          "git_tree_entry_bypath", 11, "the path does not exist"});
}

TEST(ActionErrorDisplay, CancellationIsSilent) {
    LogCapture log;
    int handled = 0;
    performDisplayAction(
        nullptr, "viewDidAppear()", [&](auto&) { ++handled; }, [] { throw CancellationError(); });
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(openAlerts().empty());
    // Exactly one line, so a cancellation is not logged as an error in addition.
    ASSERT_EQ(log.captured().size(), 1u);
    EXPECT_EQ(log.captured()[0].type, QtDebugMsg);
    EXPECT_EQ(log.captured()[0].message, "canceled display action: viewDidAppear()");
}

TEST(ActionErrorDisplay, SuccessLeavesNoTrace) {
    LogCapture log;
    bool ran = false;
    // Neither a window nor a handler is needed; both may be left empty.
    performDisplayAction(nullptr, "updateStatus()", {}, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.captured().empty());
}

TEST(ActionErrorDisplay, GitErrorIsLoggedHandedOnThenShownModally) {
    LogCapture log;
    // Starts as true, so that the test also fails if the handler is never called.
    bool alertExistedInHandler = true;
    ModalDismisser dismisser;
    performDisplayAction(
        nullptr, "initializeRepository(_:)",
        [&](const std::exception_ptr& error) {
            alertExistedInHandler = QApplication::activeModalWidget() != nullptr;
            EXPECT_THROW(std::rethrow_exception(error), git::Error);
        },
        [] { throw fileNotFound(); });
    // Returns only after the modal alert was dismissed.
    EXPECT_FALSE(alertExistedInHandler);
    EXPECT_EQ(dismisser.text, QString::fromUtf8("File not found at “a/b.glyphs”."));
    EXPECT_EQ(dismisser.informativeText,
              QString::fromUtf8("Git error: the path does not exist — #11 (-3) git_tree_entry_bypath"));
    // Guards the index below. Only the first line is compared, and of its message only the
    // beginning.
    ASSERT_FALSE(log.captured().empty());
    EXPECT_EQ(log.captured()[0].type, QtCriticalMsg);
    EXPECT_EQ(log.captured()[0].category, "org.quorvel.Quorvel.Display Error");
    EXPECT_TRUE(log.captured()[0].message.starts_with("display error: initializeRepository(_:): "));
}

// With a window the call returns while the alert is still open, so no dismisser is needed and the
// alert can be examined afterwards.
TEST(ActionErrorDisplay, WithAWindowTheAlertStaysOpenOnIt) {
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // An error that only describes a cancellation in another form is not a cancellation here.
    performDisplayAction(&window, "controlTextDidChange(_:)", {},
                         [] { throw std::system_error(std::make_error_code(std::errc::operation_canceled)); });
    const auto alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->parentWidget(), &window);
    EXPECT_EQ(alerts[0]->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(alerts[0]->informativeText().isEmpty());
    // Closed by hand, so that openAlerts() does not find it in a later test.
    alerts[0]->done(QMessageBox::Ok);
}

TEST(ActionErrorDisplay, AlertTextsOfOtherErrors) {
    const auto alert = makeErrorAlert(std::make_exception_ptr(std::runtime_error("The disk is full.")));
    EXPECT_EQ(alert->text(), "The disk is full.");
    EXPECT_TRUE(alert->informativeText().isEmpty());
    EXPECT_FALSE(alert->isVisible());
    // An exception that is not a std::exception, here an int, must still produce some text; the
    // wording is left open.
    const auto unknown = makeErrorAlert(std::make_exception_ptr(42));
    EXPECT_FALSE(unknown->text().isEmpty());
    EXPECT_EQ(alert->windowTitle(), "Quorvel") << "the plug-in speaks, not the host";
}

// Fails only after a suspension, so the error arrives through the awaited task and not from the
// call itself. The error is taken by value because the coroutine outlives the caller's argument.
QCoro::Task<void> failLater(std::exception_ptr error) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    std::rethrow_exception(error);
}

// Writes through a reference, so the flag must live until the task is done; waitFor() sees to that
// in the test.
QCoro::Task<void> succeedLater(bool& ran) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ran = true;
}

TEST(ActionErrorDisplay, AsynchronousFormAnswersTheHandledError) {
    bool ran = false;
    auto success = QCoro::waitFor(
        performDisplayAction(nullptr, "loadAndRepresentRecord(_:)", {}, [&] { return succeedLater(ran); }));
    EXPECT_TRUE(ran);
    // The result converts to true when it holds an error, so success reads as false.
    EXPECT_FALSE(success);

    int handled = 0;
    const auto cancelled = QCoro::waitFor(performDisplayAction(
        nullptr, "loadAndRepresentRecord(_:)", [&](auto&) { ++handled; },
        [] { return failLater(std::make_exception_ptr(CancellationError())); }));
    // A cancellation skips the handler but is still reported to the caller, who can tell it from
    // success by the result.
    ASSERT_TRUE(cancelled);
    EXPECT_THROW(std::rethrow_exception(cancelled.error), CancellationError);
    EXPECT_EQ(handled, 0);

    // A visible window keeps the alert from blocking, so the awaited call can finish while the
    // alert is open.
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto failed = QCoro::waitFor(performDisplayAction(
        &window, "openTabWithGlyphs(sender:glyphPredicate:)", [&](auto&) { ++handled; },
        [] { return failLater(std::make_exception_ptr(fileNotFound())); }));
    EXPECT_THROW(std::rethrow_exception(failed.error), git::Error);
    // The counter was still 0 after the cancellation, so this is the one call for the git error.
    EXPECT_EQ(handled, 1);
    const auto alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->text(), QString::fromUtf8("File not found at “a/b.glyphs”."));
    alerts[0]->done(QMessageBox::Ok);
}

} // namespace
} // namespace quorvel
