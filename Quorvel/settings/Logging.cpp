/*
 * Defines the logging categories of three settings panes, each under its own name so it can be
 * filtered separately.
 */
#include "Quorvel/settings/Logging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(comparisonPreferences, "org.quorvel.Quorvel.ComparisonPreferencesViewController")
Q_LOGGING_CATEGORY(palettePreferences, "org.quorvel.Quorvel.PalettePreferencesViewController")
Q_LOGGING_CATEGORY(profilePreferences, "org.quorvel.Quorvel.ProfilePreferencesViewController")

} // namespace quorvel::log
