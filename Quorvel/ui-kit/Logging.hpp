#pragma once

// Logging categories of the user-interface kit.

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(common)
Q_DECLARE_LOGGING_CATEGORY(displayError)
Q_DECLARE_LOGGING_CATEGORY(fileSystem)

} // namespace quorvel::log
