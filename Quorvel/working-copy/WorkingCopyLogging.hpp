#pragma once

// The working copy's logging categories.

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(workingCopy)
Q_DECLARE_LOGGING_CATEGORY(workingCopyViewController)
Q_DECLARE_LOGGING_CATEGORY(workingCopyEditor)

} // namespace quorvel::log
