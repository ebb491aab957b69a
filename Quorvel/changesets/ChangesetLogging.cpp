#include "Quorvel/changesets/ChangesetLogging.hpp"

namespace quorvel::log {

Q_LOGGING_CATEGORY(fontChangeset, "org.quorvel.Quorvel.FontChangeset")

} // namespace quorvel::log
