#pragma once

// Private to git/: the two files of a libgit2 delta. Whether a side exists is read from the delta's status,
// never from a zero id; a present working-tree side that libgit2 has not hashed is hashed here, so that every
// present side names its content.

#include <git2.h>

#include "git/Diff.hpp"
#include "git/detail/WorkingTreeHashes.hpp"

namespace quorvel::git::detail {

/// The options a diff that reads the working tree was made with (its path list left out, the reverse bit as libgit2
/// was called): enough to make its text diff again from a working file read into memory.
struct WorkingTreeDiffOptions {
    git_diff_options options;
};

bool hasOldSide(const git_diff_delta& delta);
bool hasNewSide(const git_diff_delta& delta);

/// The side's id, hashing the working-tree file when libgit2 left the id unknown. Throws Error when that file
/// cannot be read: a present side never answers the zero id in place of its content's.
OID sideID(const git_diff_file& file, const WorkingTreeAccess& workingTree);

/// The delta by value, with existence and ids resolved.
Diff::FileDelta fileDelta(const git_diff_delta& delta, const WorkingTreeAccess& workingTree);

} // namespace quorvel::git::detail
