#pragma once

#include <QLoggingCategory>

namespace quorvel::log {

/// "FontProofer": the whole Font Proofer export.
Q_DECLARE_LOGGING_CATEGORY(fontProofer)

} // namespace quorvel::log
