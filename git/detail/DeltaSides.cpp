#include "git/detail/DeltaSides.hpp"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git::detail {

bool hasOldSide(const git_diff_delta& delta) {
    switch (delta.status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_UNTRACKED:
    case GIT_DELTA_IGNORED:
        return false;
    default:
        return true;
    }
}

bool hasNewSide(const git_diff_delta& delta) {
    return delta.status != GIT_DELTA_DELETED;
}

std::optional<OID> hashWorkingTreeFile(git_repository* repository, const char* path) {
    const char* root = git_repository_workdir(repository);
    if (!root) {
        return std::nullopt;
    }
    const std::string full = std::string(root) + path;
    struct stat info {};
    if (lstat(full.c_str(), &info) != 0) {
        return std::nullopt;
    }
    git_oid oid;
    if (S_ISLNK(info.st_mode)) {
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const auto length = readlink(full.c_str(), target.data(), target.size());
        if (length < 0 || git_odb_hash(&oid, target.data(), static_cast<std::size_t>(length), GIT_OBJECT_BLOB) != 0) {
            return std::nullopt;
        }
    } else if (!S_ISREG(info.st_mode) ||
               git_repository_hashfile(&oid, repository, path, GIT_OBJECT_BLOB, nullptr) != 0) {
        return std::nullopt;
    }
    return makeOID(&oid);
}

OID sideID(const git_diff_file& file, git_repository* repository) {
    if ((file.flags & GIT_DIFF_FLAG_VALID_ID) == 0 && repository) {
        if (auto hashed = hashWorkingTreeFile(repository, file.path)) {
            return *hashed;
        }
    }
    return makeOID(&file.id);
}

Diff::FileDelta fileDelta(const git_diff_delta& delta, git_repository* repository) {
    const bool old = hasOldSide(delta);
    const bool new_ = hasNewSide(delta);
    // Paths are checked before a working-tree file is hashed under them.
    auto oldPath = relativePath(delta.old_file.path);
    auto newPath = relativePath(delta.new_file.path);
    return Diff::FileDelta{
        Diff::Delta::status(static_cast<std::uint8_t>(delta.status)).value_or(Diff::Delta::Status::unmodified),
        delta.flags,
        DiffFile{old ? sideID(delta.old_file, repository) : OID(), std::move(oldPath)},
        DiffFile{new_ ? sideID(delta.new_file, repository) : OID(), std::move(newPath)},
        old,
        new_,
    };
}

} // namespace quorvel::git::detail
