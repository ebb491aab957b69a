#pragma once

// The groups and keys of a freedesktop key file, such as a desktop entry.
//
//     const auto groups = readDesktopFile(path);
//     const QString exec = desktopEntryValue(groups, "Exec");   // of the [Desktop Entry] group
//
// Localized keys ("Name[de]") are left out; a file that cannot be read has no groups.

#include <map>

#include <QString>

namespace quorvel {

using DesktopFileGroup = std::map<QString, QString>;
using DesktopFileGroups = std::map<QString, DesktopFileGroup>;

[[nodiscard]] DesktopFileGroups readDesktopFile(const QString& path);

/// A key of the "Desktop Entry" group; empty when the group or the key is missing.
[[nodiscard]] QString desktopEntryValue(const DesktopFileGroups& groups, const char* key);

} // namespace quorvel
