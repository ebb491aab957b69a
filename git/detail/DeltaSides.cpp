/*
 * Turns a libgit2 delta into a value holding its status, both paths and an id for each side that
 * exists, hashing a working-tree file when libgit2 left its id unset.
 */
#include "git/detail/DeltaSides.hpp"

#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git::detail {

// Any status not listed here, such as a rename or a deletion, counts as having an old side.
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

OID sideID(const git_diff_file& file, const WorkingTreeAccess& workingTree) {
    // Without a repository nothing can be hashed, so the delta's id is returned even when its
    // valid flag is clear.
    if ((file.flags & GIT_DIFF_FLAG_VALID_ID) != 0 || !workingTree.repository) {
        return makeOID(&file.id);
    }
    // A folder (an untracked nested repository) or a submodule has no blob content to name.
    if (file.mode == GIT_FILEMODE_TREE || file.mode == GIT_FILEMODE_COMMIT) {
        return makeOID(&file.id);
    }
    return workingTree.hashes->hash(native(workingTree.repository), file.path);
}

Diff::FileDelta fileDelta(const git_diff_delta& delta, const WorkingTreeAccess& workingTree) {
    const bool old = hasOldSide(delta);
    const bool new_ = hasNewSide(delta);
    // Paths are checked before a working-tree file is hashed under them.
    auto oldPath = relativePath(delta.old_file.path);
    auto newPath = relativePath(delta.new_file.path);
    // An absent side skips sideID, so a deleted file's new side is never hashed; it keeps its
    // path, and the closing flags mark it absent.
    return Diff::FileDelta{
        Diff::Delta::status(static_cast<std::uint8_t>(delta.status)).value_or(Diff::Delta::Status::unmodified),
        delta.flags,
        DiffFile{old ? sideID(delta.old_file, workingTree) : OID(), std::move(oldPath)},
        DiffFile{new_ ? sideID(delta.new_file, workingTree) : OID(), std::move(newPath)},
        old,
        new_,
    };
}

} // namespace quorvel::git::detail
