/*
 * Declares the logging categories of the restoration code, so that source files can log to them
 * with qCDebug or qCCritical.
 */
#pragma once

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(editing)
Q_DECLARE_LOGGING_CATEGORY(integrationCoordinator)
Q_DECLARE_LOGGING_CATEGORY(componentIntegrationPlan)
Q_DECLARE_LOGGING_CATEGORY(restorationHandler)
Q_DECLARE_LOGGING_CATEGORY(restorationController)
Q_DECLARE_LOGGING_CATEGORY(componentsRestorationVisualization)

} // namespace quorvel::log
