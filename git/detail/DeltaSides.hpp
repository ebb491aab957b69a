#pragma once

// Private to git/: the two files of a libgit2 delta. Whether a side exists is read from the delta's status,
// never from a zero id; a present working-tree side that libgit2 has not hashed is hashed here, so that every
// present side names its content.

#include <git2.h>

#include "git/Diff.hpp"

namespace quorvel::git::detail {

bool hasOldSide(const git_diff_delta& delta);
bool hasNewSide(const git_diff_delta& delta);

/// The side's id, hashing the working-tree file when libgit2 left the id unknown.
OID sideID(const git_diff_file& file, git_repository* repository);

/// The id of the working-tree file at `path` as Git would store it (filters applied; a link's target text).
std::optional<OID> hashWorkingTreeFile(git_repository* repository, const char* path);

/// The delta by value, with existence and ids resolved.
Diff::FileDelta fileDelta(const git_diff_delta& delta, git_repository* repository);

} // namespace quorvel::git::detail
