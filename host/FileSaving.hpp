#pragma once

// What the file and folder transactions of a save share: the names of their temporaries, the lock a save holds on
// the folder that holds the font, the removal of what an interrupted save left, and the identity (owner, mode,
// user.* extended attributes) a replacing file or folder takes over.
//
//     saving::FolderLock lock(saving::folderOf(font), font);  // waits for a save of another process
//     saving::removeLeftoversBeside(font);                      // its temporaries and half-built siblings
//     ...write the temporary, saving::keepIdentity(fd, font, info, font), rename...
//
// `removeSaveLeftovers(font)` is the same clean-up for an open: it takes the lock only when it is free, so the
// temporaries of a save still running in another process stay.

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

namespace quorvel::host::saving {

/// Throws FontFileError "cannot save <path>: <reason>".
[[noreturn]] void failSave(const std::filesystem::path& path, int error);

/// Writes every byte, naming `target` in the error.
void writeAllBytes(int fd, std::string_view bytes, const std::filesystem::path& target);

/// Read-only means keep: the write bits count even for a user the system would let write anyway.
bool isReadOnly(const std::filesystem::path& path, const struct stat& info);

/// Refuses to change `entry` of `folder` when the folder is read-only.
void refuseReadOnlyFolder(const std::filesystem::path& folder, const std::filesystem::path& entry);

std::filesystem::path folderOf(const std::filesystem::path& path);

/// Flushes a folder's entries to disk; a file system that cannot flush folders is let be.
void syncFolder(const std::filesystem::path& folder);

/// What the process's file-creation mask leaves of `mode`.
mode_t modeAllowedByMask(mode_t mode);

/// Gives the open file or folder `fd` the owner (where permitted), mode and user.* extended attributes of
/// `original` (described by `info`); errors name `target`.
void keepIdentity(int fd, const std::filesystem::path& original, const struct stat& info,
                  const std::filesystem::path& target);

/// Writes `bytes` to `fd`, a new file that replaces `target` (described by `original`; null when there is none),
/// gives it the target's identity or a new file's mode, flushes it and closes it, also when it throws.
void writeReplacement(int fd, std::string_view bytes, const std::filesystem::path& target, const struct stat* original);

/// A file past the size limit is an error of the write (EFBIG), not a dead process: ignores SIGXFSZ unless the
/// process chose a handler.
void ignoreFileSizeSignal();

/// The start of the names of the temporaries and siblings a save of `target` makes beside it.
std::string temporaryPrefix(const std::filesystem::path& target);

/// Whether `name` is the name of a save's temporary, backup or sibling: ".<name>.quorvel-XXXXXX" or that with
/// ".old"; with `prefix`, only those of that target.
bool isLeftoverName(std::string_view name, std::string_view prefix = {});

/// The save lock of a folder: an exclusive flock on the folder itself, so that it needs no file of its own. A file
/// system without locks gives no lock (`held()` is false) rather than no save.
class FolderLock {
public:
    enum class Wait { yes, no };
    /// Throws FontFileError naming `target` when the folder cannot be opened.
    FolderLock(const std::filesystem::path& folder, const std::filesystem::path& target, Wait wait = Wait::yes);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();
    bool held() const noexcept { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

/// Removes a folder and everything below it, links not followed, making our own read-only folders writable on the
/// way; what cannot be removed stays.
void removeTree(const std::filesystem::path& path) noexcept;

/// Under a held lock of its folder: removes the temporaries and siblings of interrupted saves of `font`; a package
/// whose swap was interrupted between its two renames gets its old version back first.
void removeLeftoversBeside(const std::filesystem::path& font) noexcept;

/// At an open: the same, and the temporaries inside a font folder, when no save of that folder runs.
void removeSaveLeftovers(const std::filesystem::path& font) noexcept;

} // namespace quorvel::host::saving
