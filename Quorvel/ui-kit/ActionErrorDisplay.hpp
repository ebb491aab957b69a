#pragma once

// The one way a failed user action reaches the user: a cancellation is silent, every other error is logged,
// handed to the caller's onError and shown in an alert, window-modal on the action's window when there is one.
//
//     performDisplayAction(window(), "viewDidAppear()", {}, [&] { coordinator.refresh(); });
//     auto error = co_await performDisplayAction(window(), "loadAndRepresentRecord(_:)", {}, [&] { return load(); });

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvel {

using DisplayErrorHandler = std::function<void(const std::exception_ptr&)>;

/// What the asynchronous form handled: the thrown error (a cancellation included), empty after success.
struct HandledError {
    std::exception_ptr error;
    explicit operator bool() const { return bool(error); }
};

/// A new alert for the error (a git::Error with its display texts), not shown yet.
std::unique_ptr<QMessageBox> makeErrorAlert(const std::exception_ptr& error);

namespace detail {
void performDisplayActionNow(QWidget* window, std::string_view action, const DisplayErrorHandler& onError,
                             const std::function<void()>& operation);
QCoro::Task<HandledError> performDisplayActionLater(QPointer<QWidget> window, std::string action,
                                                    DisplayErrorHandler onError,
                                                    std::function<QCoro::Task<void>()> operation);
} // namespace detail

/// Runs the operation; returns when it succeeded, was cancelled, or its alert was shown (a window-modal alert
/// stays open, an application-modal one has been dismissed). Never throws.
template <std::invocable Operation>
requires std::is_void_v<std::invoke_result_t<Operation>>
void performDisplayAction(QWidget* window, std::string_view action, const DisplayErrorHandler& onError,
                          Operation&& operation) {
    detail::performDisplayActionNow(window, action, onError, std::function<void()>(std::forward<Operation>(operation)));
}

/// The asynchronous form: awaits the operation on the caller's thread and shows the alert on the main thread.
/// Answers the handled error (a cancellation included), none after success.
template <std::invocable Operation>
requires std::same_as<std::invoke_result_t<Operation>, QCoro::Task<void>> QCoro::Task<HandledError>
performDisplayAction(QWidget* window, std::string_view action, DisplayErrorHandler onError, Operation&& operation) {
    return detail::performDisplayActionLater(window, std::string(action), std::move(onError),
                                             std::function<QCoro::Task<void>()>(std::forward<Operation>(operation)));
}

} // namespace quorvel
