/*
 * Defines the Qt logging category that the header only declares.
 */
#include "Quorvel/proofer/ProoferLogging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(fontProofer, "org.quorvel.Quorvel.FontProofer")

} // namespace quorvel::log
