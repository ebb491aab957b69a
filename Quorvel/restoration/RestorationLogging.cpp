/*
 * Defines the logging categories of the restoration code, each under a dotted name of its own, so
 * that Qt's logging rules can switch one part's messages on or off separately.
 */
#include "Quorvel/restoration/RestorationLogging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(editing, "org.quorvel.Quorvel.Editing")
Q_LOGGING_CATEGORY(integrationCoordinator, "org.quorvel.Quorvel.VersionRestorer")
Q_LOGGING_CATEGORY(componentIntegrationPlan, "org.quorvel.Quorvel.ComponentIntegrationPlan")
Q_LOGGING_CATEGORY(restorationHandler, "org.quorvel.Quorvel.RestoreMenuActions")
Q_LOGGING_CATEGORY(restorationController, "org.quorvel.Quorvel.RestorationPopover")
Q_LOGGING_CATEGORY(componentsRestorationVisualization, "org.quorvel.Quorvel.ComponentsRestoration.Visualization")

} // namespace quorvel::log
