#pragma once

// The coordinator's log categories: its own, and the plug-in's shared ones it writes to.

#include <QLoggingCategory>

namespace quorvel {

Q_DECLARE_LOGGING_CATEGORY(gitCoordinatorLog)
Q_DECLARE_LOGGING_CATEGORY(orchestrationLog)
Q_DECLARE_LOGGING_CATEGORY(processingLog)
Q_DECLARE_LOGGING_CATEGORY(fileSystemLog)

} // namespace quorvel
