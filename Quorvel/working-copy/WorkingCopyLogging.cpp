/*
 * Defines the header's logging categories, each under its own name, by which Qt's logging rules
 * can filter them.
 */
#include "Quorvel/working-copy/WorkingCopyLogging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(workingCopy, "org.quorvel.Quorvel.WorkingCopy")
Q_LOGGING_CATEGORY(workingCopyViewController, "org.quorvel.Quorvel.WorkingCopyViewController")
Q_LOGGING_CATEGORY(workingCopyEditor, "org.quorvel.Quorvel.WorkingCopyEditor")

} // namespace quorvel::log
