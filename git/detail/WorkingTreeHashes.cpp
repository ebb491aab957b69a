#include "git/detail/WorkingTreeHashes.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "git/detail/FilterDrivers.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git::detail {

namespace {

// Enough for the largest fonts; past it the table starts over rather than grow without end.
constexpr std::size_t rememberedLimit = 1 << 16;

[[noreturn]] void failOnFile(const char* path, std::string_view sighting, int systemError) {
    git_error_set_str(GIT_ERROR_OS, std::strerror(systemError));
    fail(GIT_ERROR, sighting, ErrorKind::FileNotFound{relativePath(path)});
}

/// Git does not look past a symbolic link: a path under a linked folder names no file of the working tree, and
/// following it would read (and name) a file from anywhere, outside the working tree included.
void checkNoLinkedFolder(const std::string& root, const char* path) {
    const std::string_view relative(path);
    for (auto slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1)) {
        const std::string folder = root + std::string(relative.substr(0, slash));
        struct stat info {};
        if (lstat(folder.c_str(), &info) != 0) {
            failOnFile(path, "lstat", errno);
        }
        if (!S_ISDIR(info.st_mode)) {
            failOnFile(path, "lstat", ENOTDIR);
        }
    }
}

/// The id of the file as Git stores it from its working-tree encoding: converted to UTF-8, then through the
/// filters (which libgit2 runs); the bytes as they are when they are not valid in the encoding (Git then refuses
/// to store them, and they differ from what the index holds).
git_oid inUTF8(git_repository* repository, const char* path, const std::string& full, const std::string& encoding) {
    std::ifstream file(full, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        failOnFile(path, "read", errno);
    }
    const auto text = storedBytes(repository, path, fromWorkingTreeEncoding(bytes, encoding).value_or(bytes));
    git_oid oid;
    QUORVEL_GIT_CHECK(git_odb_hash(&oid, text.data(), text.size(), GIT_OBJECT_BLOB));
    return oid;
}

} // namespace

OID WorkingTreeHashes::hash(git_repository* repository, const char* path, const char* root,
                            const std::string& filters) {
    root = root ? root : git_repository_workdir(repository);
    if (!root) {
        git_error_set_str(GIT_ERROR_REPOSITORY, "the repository has no working tree");
        fail(GIT_EBAREREPO, "git_repository_workdir", ErrorKind::FileNotFound{relativePath(path)});
    }
    checkNoLinkedFolder(root, path);
    const std::string full = std::string(root) + path;
    struct stat info {};
    if (lstat(full.c_str(), &info) != 0) {
        failOnFile(path, "lstat", errno);
    }
    const auto stamp = Stamp::of(info);
    if (const auto oid = known(path, stamp, filters)) {
        return *oid;
    }

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    git_oid oid;
    if (S_ISLNK(info.st_mode)) {
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const auto length = readlink(full.c_str(), target.data(), target.size());
        if (length < 0) {
            failOnFile(path, "readlink", errno);
        }
        QUORVEL_GIT_CHECK(git_odb_hash(&oid, target.data(), static_cast<std::size_t>(length), GIT_OBJECT_BLOB));
    } else if (S_ISREG(info.st_mode)) {
        if (const auto encoding = workingTreeEncoding(repository, path)) {
            oid = inUTF8(repository, path, full, *encoding);
        } else if (const auto call =
                       QUORVEL_GIT_CALL(git_repository_hashfile(&oid, repository, full.c_str(), GIT_OBJECT_BLOB, path));
                   call.code != 0) {
            call.fail(ErrorKind::FileNotFound{relativePath(path)});
        }
    } else {
        failOnFile(path, "lstat", EISDIR);
    }
    const OID result = makeOID(&oid);
    remember(path, stamp, result, now, filters);
    return result;
}

WorkingTreeHashes::Stamp WorkingTreeHashes::Stamp::of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size), static_cast<std::uint32_t>(info.st_mode),
            RacyWindow::nanoseconds(info.st_mtim),   RacyWindow::nanoseconds(info.st_ctim)};
}

std::optional<OID> WorkingTreeHashes::known(const std::string& path, const Stamp& stamp, const std::string& filters) {
    return table_.withLock([&](Table& table) -> std::optional<OID> {
        const auto found = table.remembered.find(path);
        if (found == table.remembered.end() || found->second.stamp != stamp || found->second.filters != filters) {
            ++table.reads;
            return std::nullopt;
        }
        return found->second.oid;
    });
}

void WorkingTreeHashes::remember(const std::string& path, const Stamp& stamp, const OID& oid, const timespec& readAt,
                                 const std::string& filters) {
    if (window_.settled(stamp.modified, stamp.changed, readAt)) {
        table_.withLock([&](Table& table) {
            if (table.remembered.size() >= rememberedLimit) {
                table.remembered.clear();
            }
            table.remembered.insert_or_assign(path, Remembered{stamp, oid, filters});
        });
    }
}

std::size_t WorkingTreeHashes::rememberedCount() const {
    return table_.withLock([](const Table& table) { return table.remembered.size(); });
}

std::size_t WorkingTreeHashes::readCount() const {
    return table_.withLock([](const Table& table) { return table.reads; });
}

} // namespace quorvel::git::detail
