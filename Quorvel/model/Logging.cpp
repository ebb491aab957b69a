/*
 * Defines the three logging categories that the header declares, each under its own dotted name.
 */
#include "Quorvel/model/Logging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(preferences, "org.quorvel.Quorvel.Preferences")
Q_LOGGING_CATEGORY(displayReference, "org.quorvel.Quorvel.DisplayReference")
Q_LOGGING_CATEGORY(progress, "org.quorvel.Quorvel.ProgressReporter")

} // namespace quorvel::log
