/*
 * Answers a file's content type and whether opening it would run it, the latter from cheap file
 * attributes first and the content type last.
 */
#include "Quorvel/working-copy/OpenWith.hpp"

#include <QFileInfo>
#include <QMimeDatabase>

namespace quorvel::OpenWith {

QString mimeType(const QString& file) {
    return QMimeDatabase().mimeTypeForFile(file).name();
}

bool isRunnable(const QString& file) {
    const QFileInfo info(file);
    // Folders usually carry the execute permission, so they must leave before isExecutable is
    // asked.
    if (info.isDir()) {
        return false;
    }
    // By name as well: the content-type database may be missing or stale.
    const QString suffix = info.suffix().toLower();
    if (info.isExecutable() || suffix == QStringLiteral("desktop") || suffix == QStringLiteral("appimage")) {
        return true;
    }
    const auto type = QMimeDatabase().mimeTypeForFile(file);
    for (const char* runnable : {"application/x-desktop", "application/x-executable", "application/x-sharedlib",
                                 "application/x-shellscript", "application/vnd.appimage"}) {
        // inherits also accepts types derived from these, not just exact matches.
        if (type.inherits(QString::fromLatin1(runnable))) {
            return true;
        }
    }
    return false;
}

} // namespace quorvel::OpenWith
