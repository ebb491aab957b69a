#pragma once

// The desktop's applications as GIO's registry knows them: desktop entries in the XDG folders, their MIME caches
// and mimeapps.list, with the desktop's rules for hidden, uninstalled and other desktops' programs and for
// translated names; and starting one with files as its Exec line asks (never through a shell).
//
//     if (const auto app = DesktopApplications::find(QStringLiteral("org.example.Editor.desktop"))) {
//         DesktopApplications::launch(*app, {file});
//     }

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel {

/// Outside the functions' namespace, so that a caller's unqualified function of the same name is not ambiguous.
struct DesktopApplication {
    QString id;          ///< the desktop file id ("org.example.Editor.desktop")
    QString desktopFile; ///< the entry's absolute path
    QString name;        ///< in the user's language
    std::optional<QString> version;

    friend bool operator==(const DesktopApplication& a, const DesktopApplication& b) {
        return a.desktopFile == b.desktopFile;
    }
};

namespace DesktopApplications {

using Application = DesktopApplication;

/// The applications offered for the type or one of its parents, recommended ones first, each once: none that
/// mimeapps.list removed, that is hidden (Hidden, NoDisplay), shown only in other desktops (OnlyShowIn, NotShowIn)
/// or not installed (TryExec, the Exec program).
std::vector<Application> forType(const QString& mimeType);
/// mimeapps.list's default for the type, else the first application recommended; none when nothing opens it.
std::optional<Application> defaultForType(const QString& mimeType);
/// The application of a desktop file id, looked up in the XDG application folders as the desktop does; none when
/// there is no such entry or the desktop would not start it (a hidden entry, or its program is not installed).
std::optional<Application> find(const QString& desktopId);
/// The application of a desktop entry's file; none when the desktop would not start it, as for find().
std::optional<Application> atFile(const QString& path);

/// Starts the application with the files as its Exec line asks (one start per file for %f and %u); whether it
/// started.
bool launch(const Application& application, const QStringList& files);

} // namespace DesktopApplications
} // namespace quorvel
