#pragma once

// Private to git/: the working-copy status as `git status --porcelain -uall` reports it, without libgit2's
// single-threaded pass. As Git's preload-index does, the index entries are compared with the working tree's stat
// data on several threads, and only what differs, or changed within the index file's time stamp (racily clean),
// is hashed, in blocks; files under filters are hashed through libgit2's filters. HEAD is compared with the index
// by the cached tree or entry by entry (libgit2 pairs additions with deletions into renames). The folders that
// hold tracked files are listed to find untracked ones, judged by Git's ignore rules (git/detail/IgnoreRules.hpp)
// and never hashed unless asked for. Entries Git leaves alone are left alone: skip-worktree (unless a sparse
// checkout finds the file present), assume-unchanged, and intent-to-add ones, which are new in the working tree
// only. Conflicted paths and submodules are left to libgit2. Split and sparse indexes are read whole
// (git/detail/WholeIndex.hpp). The index is only read. git/detail/STATUS.md lists the Git release mirrored, the
// settings read and those not followed, and every case that declines.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <git2.h>

#include "git/StatusList.hpp"
#include "git/detail/IndexCache.hpp"
#include "git/detail/WorkingTreeHashes.hpp"

namespace quorvel::git::detail {

struct WorkingTreeStatusOptions {
    /// Untracked files are hashed too; otherwise their working-tree side carries the zero id.
    bool hashUntracked = false;
    /// Ignore rules held in memory for the repository handle, before every ignore file.
    std::string_view internalIgnoreRules = {};
    /// What the last status of the repository handle learned: the parsed index, read again only when the file
    /// changed, and the untracked names of folders unchanged since.
    IndexCache* indexCache = nullptr;
};

struct WorkingTreeStatus {
    /// Every entry in path order, except those of `libgit2Paths`: conflicted paths and submodules, which libgit2
    /// compares and whose entries are joined from its status.
    std::vector<StatusList::Entry> entries;
    std::unordered_set<std::string> libgit2Paths;

    bool complete() const { return libgit2Paths.empty(); }
};

/// The status entries in path order, or none when the repository is in a state this pass leaves to libgit2
/// whole (an index or HEAD it cannot read, a folder or file it cannot read, a setting that is no boolean: every
/// case is listed in git/detail/STATUS.md). Never throws for the working tree's state.
std::optional<WorkingTreeStatus> workingTreeStatus(git_repository* repository, WorkingTreeHashes& hashes,
                                                   const WorkingTreeStatusOptions& options);

} // namespace quorvel::git::detail
