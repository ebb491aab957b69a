#pragma once

// Where the plug-in keeps what it writes outside the user's repository, and the small file operations its
// exports and caches share. Failures throw std::filesystem::filesystem_error unless said otherwise.
//
//     auto folder = FileSystem::makeTransitDirectoryPath();
//     FileSystem::createDirectory(folder, true);
//     FileSystem::moveItemReplacingExisting(folder.appending("Font.glyphs"), FileSystem::availableFilePath(want));

#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel::FileSystem {

/// The wanted path when nothing is there, else the first free "stem n.extension" for n = 2, 3, … beside it.
/// Two callers may be answered the same path; creating it is a separate step.
[[nodiscard]] AbsoluteFilePath availableFilePath(const AbsoluteFilePath& wanted);

/// temporary directory / org.quorvel.Quorvel / "Transit" / a new UUID: a different, not yet created folder per call.
[[nodiscard]] AbsoluteFilePath makeTransitDirectoryPath();
/// temporary directory / org.quorvel.Quorvel / "Records" (not created here).
[[nodiscard]] AbsoluteFilePath recordsDirectoryPath();
/// The user's caches directory / org.quorvel.Quorvel (not created here).
[[nodiscard]] AbsoluteFilePath cachesDirectoryPath();

/// Creates the folder; with intermediates, also its missing parents, and an existing folder is no error.
void createDirectory(const AbsoluteFilePath& path, bool withIntermediateDirectories);

/// Moves source to destination, replacing what is there in one step: when the move fails, the old destination
/// is still in place. Works across file systems (a copy beside the destination is renamed into place).
void moveItemReplacingExisting(const AbsoluteFilePath& source, const AbsoluteFilePath& destination);
/// Moves source to destination; fails when something exists there.
void moveItem(const AbsoluteFilePath& source, const AbsoluteFilePath& destination);
/// Removes the file or the folder with its contents; fails when nothing is there.
void removeItem(const AbsoluteFilePath& path);
/// Removes the item on a background thread and returns at once; a failure is only logged.
void removeItemLazily(const AbsoluteFilePath& path);

} // namespace quorvel::FileSystem
