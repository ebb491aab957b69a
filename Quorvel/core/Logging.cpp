/*
 * Defines the four logging categories, each with its own name, which Qt filter rules can address.
 */
#include "Quorvel/core/Logging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(glyph, "org.quorvel.Quorvel.GSGlyph")
Q_LOGGING_CATEGORY(workingDiff, "org.quorvel.Quorvel.WorkingDiff")
Q_LOGGING_CATEGORY(glyphsInfo, "org.quorvel.Quorvel.GlyphsInfo")
Q_LOGGING_CATEGORY(session, "org.quorvel.Quorvel.Session")

} // namespace quorvel::log
