#include "Quorvel/working-copy/OpenWith.hpp"

#include "Quorvel/ui-kit/DesktopEntry.hpp"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <map>

namespace quorvel::OpenWith {

namespace {

QStringList list(const QString& value) {
    QStringList items = value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (auto& item : items) {
        item = item.trimmed();
    }
    return items;
}

QStringList applicationFolders() {
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

// mimeapps.list files, most important first.
QStringList mimeappsFiles() {
    QStringList files;
    for (const auto& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        files << folder + QStringLiteral("/mimeapps.list");
    }
    for (const auto& folder : applicationFolders()) {
        files << folder + QStringLiteral("/mimeapps.list");
    }
    return files;
}

std::optional<Application> entryFor(const QString& id) {
    for (const auto& folder : applicationFolders()) {
        // A desktop file id "a-b.desktop" may also name the file a/b.desktop.
        for (const QString& relative : {id, QString(id).replace(QLatin1Char('-'), QLatin1Char('/'))}) {
            const QString path = folder + QLatin1Char('/') + relative;
            if (!QFileInfo::exists(path)) {
                continue;
            }
            const auto groups = readDesktopFile(path);
            const auto value = [&](const char* key) { return desktopEntryValue(groups, key); };
            if (value("Type") != QStringLiteral("Application") || value("Hidden") == QStringLiteral("true") ||
                value("Exec").isEmpty()) {
                return std::nullopt;
            }
            Application application{id, path, value("Name"), value("Exec"), std::nullopt};
            if (application.name.isEmpty()) {
                application.name = QFileInfo(path).completeBaseName();
            }
            for (const char* key : {"X-AppVersion", "X-Version"}) {
                if (!value(key).isEmpty()) {
                    application.version = value(key);
                    break;
                }
            }
            return application;
        }
    }
    return std::nullopt;
}

QStringList typeAndParents(const QString& mimeType) {
    QStringList types{mimeType};
    const auto type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        types << type.allAncestors();
    }
    return types;
}

} // namespace

QString mimeType(const QString& file) {
    return QMimeDatabase().mimeTypeForFile(file).name();
}

std::vector<Application> applications(const QString& mimeType) {
    const QStringList types = typeAndParents(mimeType);
    QStringList removed;
    QStringList ids;
    for (const auto& file : mimeappsFiles()) {
        auto groups = readDesktopFile(file);
        for (const auto& type : types) {
            removed << list(groups[QStringLiteral("Removed Associations")][type]);
            ids << list(groups[QStringLiteral("Default Applications")][type]);
            ids << list(groups[QStringLiteral("Added Associations")][type]);
        }
    }
    for (const auto& folder : applicationFolders()) {
        const QDir dir(folder);
        for (const auto& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const auto entry = readDesktopFile(dir.filePath(name))[QStringLiteral("Desktop Entry")];
            const auto found = entry.find(QStringLiteral("MimeType"));
            if (found == entry.end()) {
                continue;
            }
            const QStringList handled = list(found->second);
            if (std::any_of(types.begin(), types.end(), [&](const QString& t) { return handled.contains(t); })) {
                ids << name;
            }
        }
    }
    std::vector<Application> found;
    for (const auto& id : ids) {
        if (removed.contains(id)) {
            continue;
        }
        if (auto application = entryFor(id);
            application && std::find(found.begin(), found.end(), *application) == found.end()) {
            found.push_back(std::move(*application));
        }
    }
    return found;
}

std::optional<Application> defaultApplication(const QString& mimeType) {
    const QStringList types = typeAndParents(mimeType);
    for (const auto& type : types) {
        for (const auto& file : mimeappsFiles()) {
            auto groups = readDesktopFile(file);
            for (const auto& id : list(groups[QStringLiteral("Default Applications")][type])) {
                if (auto application = entryFor(id)) {
                    return application;
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<QStringList> commandLine(const QString& exec, const QStringList& files) {
    // Split into arguments: double quotes group, a backslash escapes the next character inside them.
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool started = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            started = true;
        } else if (c.isSpace()) {
            if (started) {
                arguments << current;
                current.clear();
                started = false;
            }
        } else {
            current += c;
            started = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (started) {
        arguments << current;
    }
    if (arguments.isEmpty()) {
        return std::nullopt;
    }
    QStringList command;
    bool usedFiles = false;
    for (const auto& argument : arguments) {
        if (argument == QStringLiteral("%F") || argument == QStringLiteral("%U")) {
            command << files;
            usedFiles = true;
            continue;
        }
        QString expanded;
        bool dropped = false;
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != QLatin1Char('%') || i + 1 >= argument.size()) {
                expanded += argument[i];
                continue;
            }
            const QChar code = argument[++i];
            if (code == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
            } else if (code == QLatin1Char('f') || code == QLatin1Char('u')) {
                usedFiles = true;
                if (files.isEmpty()) {
                    dropped = true;
                } else {
                    expanded += files.front();
                }
            } else {
                dropped = dropped || argument.size() == 2; // a lone %i, %c, %k … disappears
            }
        }
        if (!dropped || !expanded.isEmpty()) {
            command << expanded;
        }
    }
    if (!usedFiles) {
        command << files;
    }
    return command;
}

bool launch(const Application& application, const QStringList& files) {
    const bool oneFileEach =
        application.exec.contains(QStringLiteral("%f")) || application.exec.contains(QStringLiteral("%u"));
    const auto start = [&](const QStringList& some) {
        const auto command = commandLine(application.exec, some);
        return command && QProcess::startDetached(command->front(), command->mid(1));
    };
    if (!oneFileEach) {
        return start(files);
    }
    bool started = true;
    for (const auto& file : files) {
        started = start({file}) && started;
    }
    return started;
}

bool isRunnable(const QString& file) {
    const QFileInfo info(file);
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
        if (type.inherits(QString::fromLatin1(runnable))) {
            return true;
        }
    }
    return false;
}

} // namespace quorvel::OpenWith
