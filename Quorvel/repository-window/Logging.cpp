/*
 * Defines the two Qt logging categories, each in this one translation unit.
 */
#include "Quorvel/repository-window/Logging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(gitRepositoryInitialization, "org.quorvel.Quorvel.Git Repository Initialization")
Q_LOGGING_CATEGORY(glyph, "org.quorvel.Quorvel.GSGlyph")

} // namespace quorvel::log
