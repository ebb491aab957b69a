/*
 * Declares the logging categories so that qCCritical and its relatives can name them.
 */
#pragma once

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(comparisonTool)
Q_DECLARE_LOGGING_CATEGORY(comparisonToolShortcuts)
Q_DECLARE_LOGGING_CATEGORY(comparisonInspector)

} // namespace quorvel::log
