#pragma once

// Logging categories of the model, named after the bundle identifier as every category of the plug-in is.

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(preferences)
Q_DECLARE_LOGGING_CATEGORY(displayReference)
Q_DECLARE_LOGGING_CATEGORY(progress)

} // namespace quorvel::log
