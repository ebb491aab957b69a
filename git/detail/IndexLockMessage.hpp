#pragma once

// Private to git/: a refusal for Git's index lock (`index.lock` beside the index) in Git's own words, naming the
// file. A commit or checkout killed midway leaves the file behind, and every later index write is refused until it
// is removed; libgit2's own message ("the index is locked") does not say which file that is.

#include <string>
#include <string_view>

#include "git/detail/Native.hpp"

namespace quorvel::git::detail {

/// Records the failure to create the lock file `lockPath` (errno `failure`) as the error of `sighting`, naming the
/// file and, when it exists already, saying it may be removed when no other Git program runs. Answers GIT_ELOCKED.
Call lockFileRefusal(const std::string& lockPath, int failure, std::string_view sighting);

/// `call`, or when it failed with GIT_ELOCKED while the lock file of the index at `indexPath` exists, the same
/// failure recorded in words that name that file.
Call namingIndexLock(Call call, const std::string& indexPath);

} // namespace quorvel::git::detail
