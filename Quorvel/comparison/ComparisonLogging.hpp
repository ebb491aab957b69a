#pragma once

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(comparisonTool)
Q_DECLARE_LOGGING_CATEGORY(comparisonToolShortcuts)

} // namespace quorvel::log
