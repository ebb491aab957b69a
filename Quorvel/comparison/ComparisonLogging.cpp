/*
 * Defines three Qt logging categories, each under its own dotted name, by which filter rules can
 * switch its output.
 */
#include "Quorvel/comparison/ComparisonLogging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(comparisonTool, "org.quorvel.Quorvel.ComparisonTool")
Q_LOGGING_CATEGORY(comparisonToolShortcuts, "org.quorvel.Quorvel.ComparisonTool.ShortcutCoordinator")
Q_LOGGING_CATEGORY(comparisonInspector, "org.quorvel.Quorvel.ComparisonInspector")

} // namespace quorvel::log
