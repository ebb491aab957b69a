#pragma once

// Private to git/: the working-copy status without libgit2's single-threaded pass, for the common state of a
// repository: the index's cached tree is HEAD's tree (nothing staged), no conflicts, no attributes, no filters.
// As Git's preload-index does, the index entries are compared with the working tree's stat data on several
// threads, and only what differs, or changed within the index file's time stamp (racily clean), is hashed; the
// folders that hold tracked files are listed to find untracked ones, judged by libgit2's ignore rules. The
// entries are those libgit2's status (flags 0xb9) lists, in its order. The index is only read.

#include <optional>
#include <vector>

#include <git2.h>

#include "git/StatusList.hpp"
#include "git/detail/WorkingTreeHashes.hpp"

namespace quorvel::git::detail {

/// The status entries, or none when the repository is in a state this pass leaves to libgit2 (staged changes,
/// conflicts, attributes or filters, nested repositories, links to folders, an index it cannot read, a change of
/// the index meanwhile); `renames` says that working-tree renames are asked for. Never throws for the working
/// tree's state: a file that cannot be read also leaves the work to libgit2.
std::optional<std::vector<StatusList::Entry>> workingTreeStatus(git_repository* repository, WorkingTreeHashes& hashes,
                                                                bool renames);

} // namespace quorvel::git::detail
