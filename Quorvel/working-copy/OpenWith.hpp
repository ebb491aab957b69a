#pragma once

// The desktop's applications for files, as the desktop's own "Open With" finds them: GIO's application registry
// (desktop entries, their MIME caches and mimeapps.list in the XDG folders, with the desktop's rules for hidden,
// uninstalled and other desktops' programs and for translated names), and starting one with the files (its Exec
// line, never through a shell).
//
//     for (const auto& app : OpenWith::applications(OpenWith::mimeType(file))) { … }
//     OpenWith::launch(*OpenWith::defaultApplication(OpenWith::mimeType(file)), {file});

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "Quorvel/ui-kit/DesktopApplications.hpp"

namespace quorvel::OpenWith {

using Application = DesktopApplication;

/// The file's content type (by name and content).
QString mimeType(const QString& file);
/// The applications the desktop offers for the type or one of its parents, its recommended ones first, each once:
/// none that mimeapps.list removed, that is hidden (Hidden, NoDisplay), shown only in other desktops (OnlyShowIn,
/// NotShowIn) or not installed (TryExec, the Exec program).
std::vector<Application> applications(const QString& mimeType);
/// The desktop's default for the type: mimeapps.list's, else the first application it recommends; none when no
/// application opens it.
std::optional<Application> defaultApplication(const QString& mimeType);
/// The application of a desktop entry the user picked; none when the desktop would not start it (a hidden entry, or
/// its program is not installed).
std::optional<Application> applicationForDesktopFile(const QString& path);

/// Starts the application with the files as its Exec line asks (one start per file for %f and %u); whether it
/// started.
bool launch(const Application& application, const QStringList& files);

/// Whether opening the file by default would run it as a program (an executable or a desktop entry): such files
/// are revealed instead unless the user picks an application.
bool isRunnable(const QString& file);

} // namespace quorvel::OpenWith
