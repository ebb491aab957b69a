#pragma once

// Private to git/: HEAD compared with the index, as `git status` lists the staged rows: HEAD's files read from
// its tree, the entries compared path by path, and additions paired with deletions into renames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <git2.h>

#include "git/OID.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/StagedRenames.hpp"

namespace quorvel::git::detail {

/// A file of HEAD's tree, by its full path.
struct HeadEntry {
    std::string path;
    OID oid;
    std::uint32_t mode = 0;
};

/// HEAD's tree: none inside when HEAD names a branch without commits; none at all when it cannot be read.
std::optional<std::optional<OID>> headTreeID(git_repository* repository);

/// Every file and submodule of the tree, in Git's order (which is the index's); none for an unreadable tree.
std::optional<std::vector<HeadEntry>> headFiles(git_repository* repository, const std::optional<OID>& treeID);

/// The HEAD-to-index deltas, by path, as Git lists them with type changes: an entry only intended to be added is
/// not in the index for this side, and the paths libgit2 compares (`skipped`) are left out. `paired` says that
/// additions and deletions meet (renames to pair).
StagedEntries stagedChanges(const IndexFile& index, const std::vector<HeadEntry>& head,
                            const std::unordered_set<std::string_view>& skipped, bool& paired);

/// libgit2's pairing of staged additions with deletions into renames, taken where it pairs an addition and a
/// deletion of `staged`; `staged` unchanged when libgit2 cannot read the index (a split or sparse one).
void pairStagedRenames(git_repository* repository, StagedEntries& staged, const IndexFile& index);

} // namespace quorvel::git::detail
