/*
 * Replaces a set of files in two phases. Staging does what is most likely to fail, checking
 * permissions and writing each new version to a temporary, while the real files stay untouched;
 * committing is left with links, renames and unlinks. The counter `renamed_` ties the phases
 * together: entries of `staged_` below it are in place, those from it on still own a temporary
 * that the destructor deletes.
 */
#include "host/FileTransaction.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/FileSaving.hpp"
#include "host/GSFont.hpp"

namespace quorvel::host {

namespace fs = std::filesystem;

// Entries below `renamed_` gave up their temporary name to the rename, so the loop starts past
// them; after a failed rename it covers that file and those behind it.
FileTransaction::~FileTransaction() {
    for (std::size_t i = renamed_; i < staged_.size(); ++i) {
        ::unlink(staged_[i].temporary.c_str());
    }
}

fs::path FileTransaction::resolvedPath(const fs::path& path) {
    fs::path current = path;
    // Bounded as the system bounds link chains.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::error_code ec;
        const fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            saving::failSave(current, ec.value());
        }
        // A relative link counts from the folder that holds it: `a/Font` pointing to `../b/Real`
        // gives `a/../b/Real`.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    saving::failSave(path, ELOOP);
}

void FileTransaction::stage(const fs::path& path, std::string_view bytes) {
    saving::ignoreFileSizeSignal();
    const fs::path target = resolvedPath(path);
    struct stat original {};
    bool exists = ::lstat(target.c_str(), &original) == 0;
    if (exists && S_ISLNK(original.st_mode)) {
        exists = false; // a link that resolvedPath found dangling
        errno = ENOENT;
    }
    if (!exists && errno != ENOENT) {
        saving::failSave(target, errno);
    }
    if (exists && !S_ISREG(original.st_mode)) {
        throw FontFileError("cannot save " + target.string() + ": it is not a regular file");
    }
    if (exists && saving::isReadOnly(target, original)) {
        saving::failSave(target, EACCES);
    }
    const fs::path folder = saving::folderOf(target);
    saving::refuseReadOnlyFolder(folder, target);
    std::string pattern = (folder / (saving::temporaryPrefix(target) + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        saving::failSave(target, errno);
    }
    // Recorded before the write, so that the destructor deletes the temporary even when the write
    // throws; `mkostemp` has put the real name into `pattern`.
    staged_.push_back({pattern, target, exists});
    saving::writeReplacement(fd, bytes, target, exists ? &original : nullptr);
}

void FileTransaction::removeOnCommit(const fs::path& path) {
    removals_.push_back(path);
}

void FileTransaction::commit() {
    // A removal that would fail is refused before any file is replaced, so that the set changes whole or not at all.
    for (const auto& path : removals_) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            saving::refuseReadOnlyFolder(saving::folderOf(path), path);
        }
    }
    // The files replaced keep a second name until every rename succeeded, so that a failing rename can put the
    // earlier ones back (a file system without hard links only loses that way back).
    std::vector<std::optional<fs::path>> backups;
    for (const auto& file : staged_) {
        fs::path backup = file.temporary;
        backup += ".old";
        // For a target that does not exist yet the link fails too, and the empty slot keeps
        // `backups` index for index with `staged_`.
        const bool linked = ::link(file.target.c_str(), backup.c_str()) == 0;
        backups.push_back(linked ? std::optional(backup) : std::nullopt);
    }
    auto dropBackups = [&] {
        for (const auto& backup : backups) {
            if (backup) {
                ::unlink(backup->c_str());
            }
        }
    };
    std::set<fs::path> folders;
    for (; renamed_ < staged_.size(); ++renamed_) {
        const Staged& file = staged_[renamed_];
        if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            const int error = errno;
            // With three files and the third rename failing, `renamed_` is 2: files 0 and 1 get
            // their backup back, or are deleted when they did not exist before.
            for (std::size_t i = 0; i < renamed_; ++i) {
                if (backups[i]) {
                    ::rename(backups[i]->c_str(), staged_[i].target.c_str());
                    backups[i].reset();
                } else if (!staged_[i].existed) {
                    ::unlink(staged_[i].target.c_str());
                }
            }
            dropBackups();
            saving::failSave(file.target, error);
        }
        folders.insert(file.target.parent_path());
    }
    dropBackups();
    for (const auto& path : removals_) {
        // A file already gone counts as removed.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            saving::failSave(path, errno);
        }
        folders.insert(path.parent_path());
    }
    removals_.clear();
    // A rename or removal is sure to be on disk only once its folder is flushed; the set flushes
    // each folder once.
    for (const auto& folder : folders) {
        saving::syncFolder(folder.empty() ? fs::path(".") : folder);
    }
}

} // namespace quorvel::host
