/*
 * Defines the kit's three logging categories under the names that Qt's filter rules match.
 */
#include "Quorvel/ui-kit/Logging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(common, "org.quorvel.Quorvel.Common")
Q_LOGGING_CATEGORY(displayError, "org.quorvel.Quorvel.Display Error")
Q_LOGGING_CATEGORY(fileSystem, "org.quorvel.Quorvel.FileSystem")

} // namespace quorvel::log
