#pragma once

// The failure of work run off the main thread, as the work threw it. QtConcurrent stores an exception that is no
// QException wrapped in a QUnhandledException, whose own message is "std::exception": a log line or an alert
// built from that loses the reason.
//
//     try {
//         future.waitForFinished();
//     } catch (...) {
//         qCCritical(category) << "reading failed:" << TaskFailure::message(std::current_exception()).c_str();
//     }

#include <exception>
#include <string>

namespace quorvel::TaskFailure {

/// The exception inside any QUnhandledException wrappers (QtConcurrent tasks nest them when a task rethrows the
/// failure of a future it waited for); the error itself when it is no wrapper, or a wrapper of nothing.
[[nodiscard]] std::exception_ptr unwrapped(std::exception_ptr error) noexcept;

/// The message of the unwrapped exception; "unknown error" for one that is no std::exception; "" for none.
[[nodiscard]] std::string message(std::exception_ptr error);

} // namespace quorvel::TaskFailure
