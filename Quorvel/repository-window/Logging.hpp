#pragma once

// Logging categories of the repository window, the repository creation and the status displays.

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(gitRepositoryInitialization)
Q_DECLARE_LOGGING_CATEGORY(glyph)

} // namespace quorvel::log
