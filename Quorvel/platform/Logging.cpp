/*
 * Defines the two logging categories, whose names logging filter rules match against.
 */
#include "Quorvel/platform/Logging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(notifications, "org.quorvel.Quorvel.Notifications")
Q_LOGGING_CATEGORY(workspace, "org.quorvel.Quorvel.Workspace")

} // namespace quorvel::log
