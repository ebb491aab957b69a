#pragma once

// Private to git/: files and folders the user may not read (`chmod 000`, another account's), as Git treats them.
// The status shows no row for a tracked file it cannot look at, and a changed file it cannot read as changed; a
// staging that would have to read such a file, or take a file it cannot look at out of the index, is refused
// naming the file and the permission, as `git add` refuses it.

#include <string>

namespace quorvel::git::detail {

/// Whether the permissions deny reading `name` in the folder `folder` (or AT_FDCWD), which names a file that
/// is there: Git then takes the file for changed without reading it.
bool readingDenied(int folder, const char* name);

/// Throws Error naming `path` (relative) and the permission when the working-tree `file` is there but cannot be
/// looked at or, when it is a regular file, read; nothing for a file that is gone or readable.
void refuseUnreadableFile(const std::string& file, const std::string& path);

/// Whether `file` cannot be looked at for want of permission (a folder above it the user may not search): it may
/// be there, so its index entry is no deletion.
bool lookupDenied(const std::string& file);

} // namespace quorvel::git::detail
