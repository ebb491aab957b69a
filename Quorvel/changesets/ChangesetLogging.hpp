#pragma once

// The logging category of the font changesets.

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(fontChangeset)

} // namespace quorvel::log
