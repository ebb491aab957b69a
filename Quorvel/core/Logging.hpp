/*
 * Declares the logging categories so that several sources share one definition of each.
 */
#pragma once

#include <QLoggingCategory>

namespace quorvel::log {

Q_DECLARE_LOGGING_CATEGORY(glyph)
Q_DECLARE_LOGGING_CATEGORY(workingDiff)
Q_DECLARE_LOGGING_CATEGORY(glyphsInfo)
Q_DECLARE_LOGGING_CATEGORY(session)

} // namespace quorvel::log
