/*
 * Saves a folder by building its complete new version in a hidden sibling and then swapping the
 * two names. Staged files are written into the sibling as they come; the commit hard-links every
 * other file from the old version, gives the folders their final modes and exchanges sibling and
 * root. Until that exchange the old version is only read and linked, so giving up means deleting
 * the sibling. `sibling_` names whatever is to be deleted at the end: first the unfinished
 * version, after a swap the old one, and nothing once it is empty.
 */
#include "host/FolderTransaction.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/GSFont.hpp"

namespace quorvel::host {

namespace fs = std::filesystem;

namespace {

/// Whether a failed link or exchange means the file system cannot do it at all (rather than this one failing).
bool folderTransactionUnsupported(int error) {
    // EMLINK is the limit of a single file's link count; a copy gets round it because it starts a
    // new file with a count of one.
    return error == EPERM || error == EMLINK || error == ENOTSUP || error == EXDEV || error == EINVAL ||
           error == ENOSYS;
}

/// A copy of an entry that cannot be hard-linked: a file with its identity, a link as a link.
void copyFolderTransactionEntry(const fs::path& from, const fs::path& to, const struct stat& info) {
    if (S_ISLNK(info.st_mode)) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (ec || ::symlink(target.c_str(), to.c_str()) != 0) {
            saving::failSave(from, ec ? ec.value() : errno);
        }
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        throw FontFileError("cannot save " + from.string() + ": it is not a regular file and cannot be linked");
    }
    // O_NOFOLLOW makes the open fail if the entry has become a link since `info` was read.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        saving::failSave(from, errno);
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        // Kept because `close` may overwrite errno.
        const int error = errno;
        ::close(in);
        saving::failSave(from, error);
    }
    try {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t count = ::read(in, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                saving::failSave(from, errno);
            }
            if (count == 0) {
                break;
            }
            saving::writeAllBytes(out, std::string_view(buffer, static_cast<std::size_t>(count)), from);
        }
        saving::keepIdentity(out, from, info, from);
        if (::fsync(out) != 0) {
            saving::failSave(from, errno);
        }
    } catch (...) {
        ::close(in);
        ::close(out);
        throw;
    }
    ::close(in);
    // A write error may show up only at the close, so its result counts. It stands outside the try
    // block so that the handler cannot close the descriptor a second time.
    if (::close(out) != 0) {
        saving::failSave(from, errno);
    }
}

} // namespace

FolderTransaction::FolderTransaction(const fs::path& root) : root_(root), lock_(saving::folderOf(root), root) {
    saving::ignoreFileSizeSignal();
    // Without the lock, the leftovers could belong to a save still running, so they stay. The
    // clean-up comes before the look at the root, since it may put back an old version that an
    // interrupted swap had set aside.
    if (lock_.held()) {
        saving::removeLeftoversBeside(root_);
    }
    struct stat info {};
    if (::lstat(root_.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throw FontFileError("cannot save " + root_.string() + ": it is not a folder");
        }
        rootExisted_ = true;
    } else if (errno != ENOENT) {
        saving::failSave(root_, errno);
    }
    const fs::path parent = saving::folderOf(root_);
    saving::refuseReadOnlyFolder(parent, root_);
    // The sibling lies in the root's parent because a rename works only within one file system.
    std::string pattern = (parent / (saving::temporaryPrefix(root_) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        saving::failSave(root_, errno);
    }
    sibling_ = pattern;
    // The empty relative path stands for the root itself, so that `finishFolders` treats it like
    // the folders below it.
    folders_.insert(fs::path());
}

FolderTransaction::~FolderTransaction() {
    if (!sibling_.empty()) {
        saving::removeTree(sibling_);
    }
}

fs::path FolderTransaction::siblingPath(const fs::path& relative) const {
    return relative.empty() ? sibling_ : sibling_ / relative;
}

// Walks down from the top, so `a/b` makes `a` and then `a/b`. `folders_` remembers what the
// sibling already has, which keeps `mkdir` from failing on a second visit. Mode 0700 lets the save
// add entries until `finishFolders` sets the final mode.
void FolderTransaction::makeSiblingFolders(const fs::path& relative) {
    fs::path folder;
    for (const auto& part : relative) {
        folder /= part;
        if (folders_.insert(folder).second && ::mkdir(siblingPath(folder).c_str(), 0700) != 0) {
            saving::failSave(root_ / folder, errno);
        }
    }
}

void FolderTransaction::refuseReadOnly(const fs::path& relative, bool isRemoval) const {
    const fs::path target = root_ / relative;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0) {
        if (!isRemoval && !S_ISLNK(info.st_mode) && !S_ISREG(info.st_mode)) {
            throw FontFileError("cannot save " + target.string() + ": it is not a regular file");
        }
        if (!isRemoval && S_ISREG(info.st_mode) && saving::isReadOnly(target, info)) {
            saving::failSave(target, EACCES);
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        // Removing what is not there changes nothing, so even a read-only folder does not refuse
        // it.
        saving::failSave(target, errno);
    } else if (isRemoval) {
        return;
    }
    refuseReadOnlyFolderAbove(relative.parent_path(), target);
}

void FolderTransaction::refuseReadOnlyFolderAbove(const fs::path& relativeFolder, const fs::path& target) const {
    // The nearest folder of the old version that would change: read-only means keep.
    for (fs::path folder = relativeFolder;; folder = folder.parent_path()) {
        const fs::path at = folder.empty() ? root_ : root_ / folder;
        struct stat info {};
        if (::lstat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            saving::refuseReadOnlyFolder(at, target);
            return;
        }
        if (folder.empty()) {
            return;
        }
    }
}

void FolderTransaction::stage(const fs::path& relative, std::string_view bytes) {
    refuseReadOnly(relative, false);
    makeSiblingFolders(relative.parent_path());
    const fs::path target = root_ / relative;
    // O_EXCL makes staging the same path twice an error instead of a silent overwrite.
    const int fd = ::open(siblingPath(relative).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        saving::failSave(target, errno);
    }
    staged_.insert(relative);
    struct stat original {};
    // A symbolic link at this place is replaced by a regular file, not written through, and the
    // new file then takes a new file's mode.
    const bool replaces = ::lstat(target.c_str(), &original) == 0 && S_ISREG(original.st_mode);
    saving::writeReplacement(fd, bytes, target, replaces ? &original : nullptr);
}

void FolderTransaction::removeOnCommit(const fs::path& relative) {
    refuseReadOnly(relative, true);
    removals_.insert(relative);
}

void FolderTransaction::makeFolder(const fs::path& relative) {
    const fs::path target = root_ / relative;
    struct stat info {};
    // A folder that already exists gains no entry here, so its write bits do not matter.
    if (::lstat(target.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        refuseReadOnlyFolderAbove(relative.parent_path(), target);
    }
    makeSiblingFolders(relative);
}

// Fills the sibling with whatever the save did not touch. It has to run after the last `stage` and
// `removeOnCommit`, since their sets decide what is left out. A linked file is the same file in
// both versions, so its identity carries over and nothing in the sibling may be written through
// such a name.
void FolderTransaction::linkOldVersion() {
    if (!rootExisted_) {
        return;
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(root_, fs::directory_options::none, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& from = it->path();
        // What interrupted saves left inside is not carried into the new version.
        if (saving::isLeftoverName(from.filename().string())) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path relative = from.lexically_relative(root_);
        const auto type = it->symlink_status(ec).type();
        if (ec) {
            break;
        }
        // The iterator gives a folder before its contents, so the sibling's folder exists when its
        // files are linked. Symbolic links to folders are not entered but linked like files.
        if (type == fs::file_type::directory) {
            if (folders_.insert(relative).second && ::mkdir(siblingPath(relative).c_str(), 0700) != 0) {
                saving::failSave(from, errno);
            }
            continue;
        }
        if (staged_.count(relative) || removals_.count(relative)) {
            continue;
        }
        const fs::path to = siblingPath(relative);
        // With flags 0 a symbolic link is itself linked, not the file it points to.
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
            struct stat info {};
            if (!folderTransactionUnsupported(errno) || ::lstat(from.c_str(), &info) != 0) {
                saving::failSave(from, errno);
            }
            copyFolderTransactionEntry(from, to, info);
        }
    }
    if (ec) {
        saving::failSave(root_, ec.value());
    }
}

void FolderTransaction::finishFolders() {
    // Deepest first: a folder's final mode may forbid adding to it.
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        const fs::path target = folder->empty() ? root_ : root_ / *folder;
        const int fd = ::open(siblingPath(*folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            saving::failSave(target, errno);
        }
        try {
            struct stat original {};
            if (::lstat(target.c_str(), &original) == 0 && S_ISDIR(original.st_mode)) {
                saving::keepIdentity(fd, target, original, target);
            } else if (::fchmod(fd, saving::modeAllowedByMask(0777)) != 0) {
                saving::failSave(target, errno);
            }
            if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
                saving::failSave(target, errno);
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
}

void FolderTransaction::exchange() {
    if (!rootExisted_) {
        // RENAME_NOREPLACE fails the save if something has appeared at the root since the
        // constructor looked; the plain rename serves only file systems without that flag.
        if (::renameat2(AT_FDCWD, sibling_.c_str(), AT_FDCWD, root_.c_str(), RENAME_NOREPLACE) != 0 &&
            (!folderTransactionUnsupported(errno) || ::rename(sibling_.c_str(), root_.c_str()) != 0)) {
            saving::failSave(root_, errno);
        }
        sibling_.clear();
        return;
    }
    // The exchange is one step, so the root's name leads to a whole version at every moment.
    if (::renameat2(AT_FDCWD, sibling_.c_str(), AT_FDCWD, root_.c_str(), RENAME_EXCHANGE) == 0) {
        return; // the sibling now holds the old version
    }
    if (!folderTransactionUnsupported(errno)) {
        saving::failSave(root_, errno);
    }
    // A file system that cannot exchange: the old version is set aside under the name the next open puts back
    // when the second rename did not happen.
    fs::path aside = sibling_;
    aside += ".old";
    if (::rename(root_.c_str(), aside.c_str()) != 0) {
        saving::failSave(root_, errno);
    }
    if (::rename(sibling_.c_str(), root_.c_str()) != 0) {
        const int error = errno;
        ::rename(aside.c_str(), root_.c_str());
        saving::failSave(root_, error);
    }
    // From here on the set-aside old version is what `commit` or the destructor has to delete.
    sibling_ = aside;
}

// The order matters: linking comes before `rmdir`, or folders with untouched files would still
// look empty; `finishFolders` follows, as its modes may forbid changes; the exchange comes last,
// when the new version is complete and flushed.
void FolderTransaction::commit(EmptiedFolders emptied) {
    linkOldVersion();
    if (emptied == EmptiedFolders::remove) {
        for (const auto& relative : removals_) {
            // Removing the last file of `a/b` drops `a/b`, then tries `a`, and stops at the first
            // folder that still holds something.
            for (fs::path folder = relative.parent_path(); !folder.empty(); folder = folder.parent_path()) {
                if (::rmdir(siblingPath(folder).c_str()) != 0) {
                    break; // only a folder left empty goes
                }
                // Forgotten here, or `finishFolders` would fail to open a folder that is gone.
                folders_.erase(folder);
            }
        }
    }
    finishFolders();
    exchange();
    // The swap is flushed before the old version is deleted, so that a crash in between does not
    // find the old version half gone under the root's name.
    saving::syncFolder(saving::folderOf(root_));
    if (!sibling_.empty()) {
        saving::removeTree(sibling_);
        sibling_.clear();
    }
}

} // namespace quorvel::host
