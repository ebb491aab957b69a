#include "host/FileTransaction.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/GSFont.hpp"

namespace quorvel::host {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, int error) {
    throw FontFileError("cannot save " + path.string() + ": " + std::strerror(error));
}

/// The mode a new file gets: what the process's file-creation mask leaves of 0666.
mode_t newFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (...) {
                break;
            }
        }
    }
    return 0644;
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

/// Read-only means keep: the write bits count even for a user the system would let write anyway.
bool isReadOnly(const fs::path& path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

/// Refuses to change an entry of `folder` when the folder is read-only.
void refuseReadOnlyFolder(const fs::path& folder, const fs::path& entry) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        fail(entry, errno);
    }
    if (isReadOnly(folder, info)) {
        throw FontFileError("cannot save " + entry.string() + ": " + std::strerror(EACCES) + " (the folder " +
                            folder.string() + " is read-only)");
    }
}

fs::path folderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(folder, errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename is done either way.
    if (result != 0 && error != EINVAL && error != ENOTSUP) {
        fail(folder, error);
    }
}

} // namespace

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
            fail(current, ec.value());
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    fail(path, ELOOP);
}

void FileTransaction::stage(const fs::path& path, std::string_view bytes, Links links) {
    const fs::path target = links == Links::follow ? resolvedPath(path) : path;
    struct stat original {};
    bool exists = ::lstat(target.c_str(), &original) == 0;
    if (exists && S_ISLNK(original.st_mode)) {
        exists = false; // a link that is replaced, or one that resolvedPath found dangling
        errno = ENOENT;
    }
    if (!exists && errno != ENOENT) {
        fail(target, errno);
    }
    if (exists && !S_ISREG(original.st_mode)) {
        throw FontFileError("cannot save " + target.string() + ": it is not a regular file");
    }
    if (exists && isReadOnly(target, original)) {
        fail(target, EACCES);
    }
    const fs::path folder = folderOf(target);
    refuseReadOnlyFolder(folder, target);
    std::string pattern = (folder / ("." + target.filename().string().substr(0, 200) + ".quorvel-XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(target, errno);
    }
    staged_.push_back({pattern, target, exists});
    try {
        writeAll(fd, bytes, target);
        if (exists) {
            // Owner first: a change of owner may clear mode bits that the mode then restores.
            if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
                ::fchown(fd, original.st_uid, original.st_gid) != 0 && errno != EPERM) {
                fail(target, errno);
            }
            if (::fchmod(fd, original.st_mode & 07777) != 0) {
                fail(target, errno);
            }
        } else if (::fchmod(fd, newFileMode()) != 0) {
            fail(target, errno);
        }
        if (::fsync(fd) != 0) {
            fail(target, errno);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        fail(target, errno);
    }
}

void FileTransaction::removeOnCommit(const fs::path& path) {
    removals_.push_back(path);
}

void FileTransaction::commit() {
    // A removal that would fail is refused before any file is replaced, so that the set changes whole or not at all.
    for (const auto& path : removals_) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            refuseReadOnlyFolder(folderOf(path), path);
        }
    }
    // The files replaced keep a second name until every rename succeeded, so that a failing rename can put the
    // earlier ones back (a file system without hard links only loses that way back).
    std::vector<std::optional<fs::path>> backups;
    for (const auto& file : staged_) {
        fs::path backup = file.temporary;
        backup += ".old";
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
            for (std::size_t i = 0; i < renamed_; ++i) {
                if (backups[i]) {
                    ::rename(backups[i]->c_str(), staged_[i].target.c_str());
                    backups[i].reset();
                } else if (!staged_[i].existed) {
                    ::unlink(staged_[i].target.c_str());
                }
            }
            dropBackups();
            fail(file.target, error);
        }
        folders.insert(file.target.parent_path());
    }
    dropBackups();
    for (const auto& path : removals_) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            fail(path, errno);
        }
        folders.insert(path.parent_path());
    }
    removals_.clear();
    for (const auto& folder : folders) {
        syncFolder(folder.empty() ? fs::path(".") : folder);
    }
}

} // namespace quorvel::host
