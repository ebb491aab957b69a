/*
 * Declares the logging categories, so that several sources can log to them.
 */
#pragma once

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(notifications)
Q_DECLARE_LOGGING_CATEGORY(workspace)

} // namespace quorvel::log
