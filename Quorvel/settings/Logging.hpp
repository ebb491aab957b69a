#pragma once

// Logging categories of the settings panes.

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(comparisonPreferences)
Q_DECLARE_LOGGING_CATEGORY(palettePreferences)
Q_DECLARE_LOGGING_CATEGORY(profilePreferences)

} // namespace quorvel::log
