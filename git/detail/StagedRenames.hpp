#pragma once

// Private to git/: staged renames as `git status` pairs them. Git pairs a deleted file with an added one of the
// same content first (preferring one of the same base name), then by similarity; the first step is taken here,
// on every entry (libgit2 leaves out an added entry marked assume-unchanged), the second is libgit2's.

#include <string>
#include <utility>
#include <vector>

#include "git/StatusList.hpp"

namespace quorvel::git::detail {

/// HEAD-to-index entries by path, in path order.
using StagedEntries = std::vector<std::pair<std::string, StatusList::Entry>>;

/// Pairs each staged addition with a staged deletion of the same id into one rename entry, as Git's exact
/// rename detection pairs them; `staged` stays in path order. Answers whether additions and deletions are left.
bool pairIdenticalRenames(StagedEntries& staged);

} // namespace quorvel::git::detail
