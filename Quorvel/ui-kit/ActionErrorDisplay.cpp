/*
 * Turns an exception thrown by a user action into a log entry, a call to the caller's handler and
 * a message box. The immediate and the awaited form both keep the exception as a pointer, pass it
 * to handle and show an alert only if that answers true. The helpers rethrow the pointer to sort
 * the error by type, so it must not be null.
 */
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"

#include "Quorvel/ui-kit/DisplayGitError.hpp"
#include "Quorvel/ui-kit/Logging.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "foundation/CancellationError.hpp"
#include "git/Error.hpp"

#include <QApplication>
#include <QPixmap>

namespace quorvel {

namespace {

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

struct AlertTexts {
    std::string description;
    std::optional<std::string> suggestion;
};

// A git::Error gets its texts from DisplayGitError, other standard exceptions give their own, and
// anything else a general sentence.
AlertTexts textsOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const git::Error& e) {
        const DisplayGitError shown(e);
        return {shown.errorDescription(), shown.recoverySuggestion()};
    } catch (const std::exception& e) {
        // The cast looks at the thrown object's real type, so it also finds LocalizedError as a
        // second base beside std::exception.
        if (const auto* localized = dynamic_cast<const LocalizedError*>(&e)) {
            return {localized->errorDescription(), localized->recoverySuggestion()};
        }
        return {e.what(), std::nullopt};
    } catch (...) {
        return {"The operation could not be completed.", std::nullopt};
    }
}

QString logText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("(not a std::exception)");
    }
}

/// Window-modal on the window, which keeps the alert; application-modal without one, returning once dismissed.
void show(std::unique_ptr<QMessageBox> alert, QWidget* window) {
    if (window) {
        // The flags are passed again because setParent without them would drop the dialog type and
        // embed the alert in the window.
        alert->setParent(window, alert->windowFlags());
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // open returns at once, so ownership is given up here and closing the alert deletes it.
        alert.release()->open();
        return;
    }
    alert->exec();
}

// A blocking queued call from the main thread to itself would deadlock, hence the direct call.
// Elsewhere the caller waits, so work may capture its locals by reference.
void onMainThread(const std::function<void()>& work) {
    if (isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

/// Logs and reports a failure; answers whether an alert is due (not for a cancellation).
bool handle(std::string_view action, const DisplayErrorHandler& onError, const std::exception_ptr& error) {
    // A string_view need not end in a zero byte, which %s requires.
    const auto actionText = QByteArray(action.data(), qsizetype(action.size()));
    if (isCancellation(error)) {
        qCDebug(log::displayError, "canceled display action: %s", actionText.constData());
        return false;
    }
    qCCritical(log::displayError, "display error: %s: %s", actionText.constData(), qPrintable(logText(error)));
    if (onError) {
        onError(error);
    }
    return true;
}

} // namespace

std::unique_ptr<QMessageBox> makeErrorAlert(const std::exception_ptr& error) {
    const auto texts = textsOf(error);
    auto alert = std::make_unique<QMessageBox>();
    titleWithProductName(*alert);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(QString::fromStdString(texts.description));
    if (texts.suggestion) {
        alert->setInformativeText(QString::fromStdString(*texts.suggestion));
    }
    alert->setStandardButtons(QMessageBox::Ok);
    static const QPixmap icon(QStringLiteral(":/quorvel/images/QuorvelAppIcon.png"));
    if (!icon.isNull()) {
        // Replaces the warning icon, which remains only if the resource fails to load.
        alert->setIconPixmap(icon);
    }
    return alert;
}

namespace detail {

void performDisplayActionNow(QWidget* window, std::string_view action, const DisplayErrorHandler& onError,
                             const std::function<void()>& operation) {
    std::exception_ptr error;
    try {
        operation();
        return;
    } catch (...) {
        error = std::current_exception();
    }
    if (handle(action, onError, error)) {
        show(makeErrorAlert(error), window);
    }
}

// Arguments are taken by value because the coroutine can outlive its caller's variables. If the
// window is destroyed during the wait, the QPointer becomes null and the alert is
// application-modal.
QCoro::Task<HandledError> performDisplayActionLater(QPointer<QWidget> window, std::string action,
                                                    DisplayErrorHandler onError,
                                                    std::function<QCoro::Task<void>()> operation) {
    std::exception_ptr error;
    try {
        co_await operation();
    } catch (...) {
        error = std::current_exception();
    }
    // Alerts are handled outside the catch block, where co_await and further calls are free of the
    // active exception.
    if (!error) {
        co_return HandledError{};
    }
    if (handle(action, onError, error)) {
        onMainThread([&] { show(makeErrorAlert(error), window.data()); });
    }
    co_return HandledError{error};
}

} // namespace detail

} // namespace quorvel
