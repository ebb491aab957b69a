#pragma once

// What "Open With" needs of a file beside the desktop's applications (Quorvel/ui-kit/DesktopApplications.hpp):
// its content type, and whether opening it would run it.
//
//     for (const auto& app : DesktopApplications::forType(OpenWith::mimeType(file))) { … }

#include <QString>

namespace quorvel::OpenWith {

/// The file's content type (by name and content).
QString mimeType(const QString& file);

/// Whether opening the file by default would run it as a program (an executable or a desktop entry): such files
/// are revealed instead unless the user picks an application.
bool isRunnable(const QString& file);

} // namespace quorvel::OpenWith
