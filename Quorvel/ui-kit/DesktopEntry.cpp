/*
 * Reads a key file line by line into a map of groups, where a header in square brackets sets the
 * group that the following keys go to. desktopEntryValue() then looks up one key in that result.
 */
#include "Quorvel/ui-kit/DesktopEntry.hpp"

#include <QFile>
#include <QTextStream>

#include "foundation/RegularFile.hpp"

namespace quorvel {

DesktopFileGroups readDesktopFile(const QString& path) {
    DesktopFileGroups groups;
    // Not waiting on a pipe in the entry's place, which would hold the caller for good.
    const auto bytes = RegularFile::read(QFile::encodeName(path).toStdString());
    if (!bytes) {
        return groups;
    }
    QString text = QString::fromUtf8(*bytes);
    QTextStream in(&text);
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const auto equals = line.indexOf(QLatin1Char('='));
        // -1 means no equals sign, 0 an empty key; neither makes an entry.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (!key.contains(QLatin1Char('['))) {
            // Only the first equals sign splits: "Exec=env A=1 app" keeps "env A=1 app" as its
            // value. A repeated key takes its last value, and keys before the first header go to a
            // group with an empty name.
            groups[group][key] = line.mid(equals + 1).trimmed();
        }
    }
    return groups;
}

QString desktopEntryValue(const DesktopFileGroups& groups, const char* key) {
    const auto group = groups.find(QStringLiteral("Desktop Entry"));
    if (group == groups.end()) {
        return {};
    }
    const auto found = group->second.find(QString::fromLatin1(key));
    return found == group->second.end() ? QString() : found->second;
}

} // namespace quorvel
