/*
 * Turns an environment variable into Qt logging filter rules, which here only switch levels off.
 */
#include "host/shell/LoggingRules.hpp"

#include <QLoggingCategory>

namespace quorvel::host {

QString defaultLoggingRules(const QString& requested) {
    const QString level = requested.trimmed().toLower();
    if (level == QLatin1String("debug")) {
        return {};
    }
    QString rules = QStringLiteral("org.quorvel.*.debug=false");
    // An unset variable reads as an empty string, so it silences info as well as debug.
    if (level != QLatin1String("info")) {
        rules += QStringLiteral("\norg.quorvel.*.info=false");
    }
    return rules;
}

void installDefaultLoggingRules() {
    QLoggingCategory::setFilterRules(defaultLoggingRules(qEnvironmentVariable("QUORVEL_LOGGING")));
}

} // namespace quorvel::host
