#pragma once

// The program's own log lines on the terminal: warnings and errors only, unless asked for. QUORVEL_LOGGING=info
// adds the info lines, QUORVEL_LOGGING=debug the debug lines too; QT_LOGGING_RULES, which Qt applies after these
// rules, still enables or silences any category.
//
//     installDefaultLoggingRules(); // before the application object

#include <QString>

namespace quorvel::host {

/// The filter rules for a value of QUORVEL_LOGGING (empty, "info" or "debug"; any other value counts as empty).
[[nodiscard]] QString defaultLoggingRules(const QString& requested);
/// Applies the rules for the environment's QUORVEL_LOGGING.
void installDefaultLoggingRules();

} // namespace quorvel::host
