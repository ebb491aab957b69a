#pragma once

// The desktop's applications for files: freedesktop desktop entries and mimeapps.list, found in the XDG data and
// configuration folders, and starting one with an argument list (never through a shell).
//
//     for (const auto& app : OpenWith::applications(OpenWith::mimeType(file))) { … }
//     OpenWith::launch(*OpenWith::defaultApplication(OpenWith::mimeType(file)), {file});

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvel::OpenWith {

struct Application {
    QString id;          ///< the desktop file id ("org.example.Editor.desktop")
    QString desktopFile; ///< the entry's absolute path
    QString name;
    QString exec;
    std::optional<QString> version;

    friend bool operator==(const Application& a, const Application& b) { return a.desktopFile == b.desktopFile; }
};

/// The file's content type (by name and content).
QString mimeType(const QString& file);
/// The applications whose entries name the type or one of its parents, minus removed associations, the
/// associations of mimeapps.list first; each application once.
std::vector<Application> applications(const QString& mimeType);
/// The first default of mimeapps.list that exists; none when no default is set.
std::optional<Application> defaultApplication(const QString& mimeType);

/// The program and arguments of an entry's Exec line for the files: field codes replaced (%f/%u with the first
/// file, %F/%U with all, %% as %, the others dropped), the files appended when the line has no file code. None
/// for an empty or unbalanced line.
std::optional<QStringList> commandLine(const QString& exec, const QStringList& files);
/// Starts the application detached with the files; whether it started.
bool launch(const Application& application, const QStringList& files);

/// Whether opening the file by default would run it as a program (an executable or a desktop entry): such files
/// are revealed instead unless the user picks an application.
bool isRunnable(const QString& file);

} // namespace quorvel::OpenWith
