/*
 * Defines the log categories, giving each its runtime name and default level.
 */
#include "Quorvel/coordinator/CoordinatorLogging.hpp"

namespace quorvel {

// QtInfoMsg keeps debug messages off unless a logging rule enables them.
Q_LOGGING_CATEGORY(gitCoordinatorLog, "org.quorvel.Quorvel.GitCoordinator", QtInfoMsg)
Q_LOGGING_CATEGORY(orchestrationLog, "org.quorvel.Quorvel.Orchestration", QtInfoMsg)
Q_LOGGING_CATEGORY(processingLog, "org.quorvel.Quorvel.Processing", QtInfoMsg)
Q_LOGGING_CATEGORY(fileSystemLog, "org.quorvel.Quorvel.FileSystem", QtInfoMsg)

} // namespace quorvel
