#include "host/FileSaving.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "host/GSFont.hpp"

namespace quorvel::host::saving {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view leftoverMark = ".quorvel-";
constexpr std::size_t leftoverRandomLength = 6; // mkstemp's and mkdtemp's XXXXXX

/// The user.* attributes of `path` (a link itself is not followed), name and value; none where the file system
/// keeps none.
std::vector<std::pair<std::string, std::string>> userAttributesOf(const fs::path& path) {
    std::vector<std::pair<std::string, std::string>> attributes;
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) {
        return attributes;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::llistxattr(path.c_str(), names.data(), names.size());
    if (listed < 0) {
        return attributes;
    }
    names.resize(static_cast<std::size_t>(listed));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (!name.starts_with("user.")) {
            continue;
        }
        const ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) {
            continue;
        }
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t read = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (read < 0) {
            continue;
        }
        value.resize(static_cast<std::size_t>(read));
        attributes.emplace_back(name, std::move(value));
    }
    return attributes;
}

mode_t processMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (...) {
                break;
            }
        }
    }
    return 022;
}

bool isDirectoryEntry(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// A descriptor of removeTree's, closed when it goes.
struct TreeDescriptor {
    int fd;
    explicit TreeDescriptor(int descriptor) : fd(descriptor) {}
    TreeDescriptor(const TreeDescriptor&) = delete;
    TreeDescriptor& operator=(const TreeDescriptor&) = delete;
    ~TreeDescriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

/// A folder on removeTree's way down: which it is, its name in the folder above, the folders left in it.
struct TreeLevel {
    dev_t device;
    ino_t inode;
    std::string name;
    std::vector<std::string> folders;
};

/// Removes the files in the folder open as `fd`, answering the names of the folders there.
std::vector<std::string> removeFilesIn(int fd) {
    std::vector<std::string> names;
    const int listed = ::dup(fd);
    if (listed < 0) {
        return names;
    }
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(listing);
    std::erase_if(names,
                  [fd](const std::string& name) { return ::unlinkat(fd, name.c_str(), 0) == 0 || errno != EISDIR; });
    return names;
}

/// Opens the folder `name` in the folder open as `fd` to empty it, links not followed, making it writable as
/// removeTree does; -1 when it cannot be. `info` gets what it is.
int openFolderToEmpty(int fd, const std::string& name, struct stat& info) {
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode)) {
        return -1;
    }
    if ((info.st_mode & S_IRWXU) != S_IRWXU) {
        ::fchmodat(fd, name.c_str(), (info.st_mode & 07777) | S_IRWXU, 0);
    }
    const int folder = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0 && ::fstat(folder, &info) != 0) {
        ::close(folder);
        return -1;
    }
    return folder;
}

/// Removes the save temporaries inside a font folder (left by saves that wrote into the folder), links not
/// followed; bounded in depth as font folders are shallow.
void removeLeftoversInside(const fs::path& folder, int depth) noexcept {
    if (depth > 8) {
        return;
    }
    std::error_code ec;
    std::vector<fs::path> leftovers;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (isLeftoverName(path.filename().string())) {
            leftovers.push_back(path);
        } else if (it->symlink_status(ec).type() == fs::file_type::directory) {
            folders.push_back(path);
        }
    }
    for (const auto& path : leftovers) {
        removeTree(path);
    }
    for (const auto& path : folders) {
        removeLeftoversInside(path, depth + 1);
    }
}

} // namespace

void failSave(const fs::path& path, int error) {
    throw FontFileError("cannot save " + path.string() + ": " + std::strerror(error));
}

void writeAllBytes(int fd, std::string_view bytes, const fs::path& target) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            failSave(target, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool isReadOnly(const fs::path& path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

void refuseReadOnlyFolder(const fs::path& folder, const fs::path& entry) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        failSave(entry, errno);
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
        failSave(folder, errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0 && error != EINVAL && error != ENOTSUP) {
        failSave(folder, error);
    }
}

mode_t modeAllowedByMask(mode_t mode) {
    // Read from /proc: reading it through umask() would change it for other threads meanwhile.
    return mode & ~processMask();
}

void keepIdentity(int fd, const fs::path& original, const struct stat& info, const fs::path& target) {
    // Owner first: a change of owner may clear mode bits that the mode then restores.
    if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) && ::fchown(fd, info.st_uid, info.st_gid) != 0 &&
        errno != EPERM) {
        failSave(target, errno);
    }
    if (::fchmod(fd, info.st_mode & 07777) != 0) {
        failSave(target, errno);
    }
    for (const auto& [name, value] : userAttributesOf(original)) {
        // A file system without user attributes cannot keep them; a full one is a failed save.
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && errno != ENOTSUP && errno != EPERM) {
            failSave(target, errno);
        }
    }
}

void writeReplacement(int fd, std::string_view bytes, const fs::path& target, const struct stat* original) {
    try {
        writeAllBytes(fd, bytes, target);
        if (original) {
            keepIdentity(fd, target, *original, target);
        } else if (::fchmod(fd, modeAllowedByMask(0666)) != 0) {
            failSave(target, errno);
        }
        if (::fsync(fd) != 0) {
            failSave(target, errno);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        failSave(target, errno);
    }
}

void ignoreFileSizeSignal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        std::signal(SIGXFSZ, SIG_IGN);
    }
}

std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string().substr(0, 200) + std::string(leftoverMark);
}

bool isLeftoverName(std::string_view name, std::string_view prefix) {
    if (!prefix.empty()) {
        if (!name.starts_with(prefix)) {
            return false;
        }
        name.remove_prefix(prefix.size());
    } else {
        const auto mark = name.rfind(leftoverMark, name.ends_with(".old") ? name.size() - 4 : name.size());
        if (!name.starts_with('.') || mark == std::string_view::npos || mark < 2) {
            return false;
        }
        name.remove_prefix(mark + leftoverMark.size());
    }
    if (name.ends_with(".old")) {
        name.remove_suffix(4);
    }
    return name.size() == leftoverRandomLength &&
           std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

FolderLock::FolderLock(const fs::path& folder, const fs::path& target, Wait wait) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        failSave(target, errno);
    }
    int result = 0;
    do {
        result = ::flock(fd_, LOCK_EX | (wait == Wait::no ? LOCK_NB : 0));
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
}

FolderLock::~FolderLock() {
    ::close(fd_); // releases the lock
}

void removeTree(const fs::path& path) noexcept {
    // Most entries are files: one call each.
    if (::unlink(path.c_str()) == 0 || errno != EISDIR) {
        return;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return;
    }
    if ((info.st_mode & S_IRWXU) != S_IRWXU) {
        ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
    }
    TreeDescriptor current{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat opened {};
    if (current.fd < 0 || ::fstat(current.fd, &opened) != 0 || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino) {
        return;
    }
    try {
        // One folder open at a time, and no call per level: a tree from someone else's repository may be deeper
        // than any stack or descriptor limit. Back up through "..", which must be the folder come down from.
        std::vector<TreeLevel> levels;
        levels.push_back({opened.st_dev, opened.st_ino, {}, removeFilesIn(current.fd)});
        while (!levels.empty()) {
            auto& level = levels.back();
            if (!level.folders.empty()) {
                std::string name = std::move(level.folders.back());
                level.folders.pop_back();
                TreeDescriptor below{openFolderToEmpty(current.fd, name, opened)};
                if (below.fd >= 0) {
                    std::swap(current.fd, below.fd);
                    levels.push_back({opened.st_dev, opened.st_ino, std::move(name), removeFilesIn(current.fd)});
                }
                continue;
            }
            const std::string name = std::move(level.name);
            levels.pop_back();
            if (levels.empty()) {
                break;
            }
            TreeDescriptor above{::openat(current.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
            if (above.fd < 0 || ::fstat(above.fd, &opened) != 0 || opened.st_dev != levels.back().device ||
                opened.st_ino != levels.back().inode) {
                return; // moved meanwhile: what is left stays
            }
            std::swap(current.fd, above.fd);
            ::unlinkat(current.fd, name.c_str(), AT_REMOVEDIR);
        }
    } catch (...) {
        return; // out of memory: what is left stays
    }
    ::rmdir(path.c_str());
}

void removeLeftoversBeside(const fs::path& font) noexcept {
    const std::string prefix = temporaryPrefix(font);
    std::vector<fs::path> leftovers;
    // Every open lists the font's folder: with readdir, a fresh process's first open saves about 35 us that a
    // directory_iterator's first use (a path per entry) costs.
    const fs::path folder = folderOf(font);
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (isLeftoverName(entry->d_name, prefix)) {
                leftovers.push_back(folder / entry->d_name);
            }
        }
        ::closedir(listing);
    }
    struct stat info {};
    if (::lstat(font.c_str(), &info) != 0 && errno == ENOENT) {
        // Where folders cannot be swapped in one step, the old one is set aside as "<sibling>.old" before the new
        // one takes its name: it is the whole old version.
        for (const auto& path : leftovers) {
            if (path.filename().string().ends_with(".old") && isDirectoryEntry(path) &&
                ::rename(path.c_str(), font.c_str()) == 0) {
                break;
            }
        }
    }
    for (const auto& path : leftovers) {
        removeTree(path);
    }
}

void removeSaveLeftovers(const fs::path& font) noexcept {
    try {
        FolderLock lock(folderOf(font), font, FolderLock::Wait::no);
        if (!lock.held()) {
            return;
        }
        removeLeftoversBeside(font);
        if (isDirectoryEntry(font)) {
            removeLeftoversInside(font, 0);
        }
    } catch (...) {
        // A folder that cannot be opened has nothing to clean that could be cleaned.
    }
}

} // namespace quorvel::host::saving
