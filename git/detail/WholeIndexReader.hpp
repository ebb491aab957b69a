#pragma once

// Private to git/: libgit2 reading a split or sparse index, which it cannot read itself. The index as Git assembles
// it (git/detail/WholeIndex.hpp) is handed to the repository as an index in memory, so that statuses, diffs and
// attributes read what Git reads; libgit2 reads the file again itself once it is an ordinary index. Nothing is
// written through it: an Index made from it refuses every change, naming the Git command that makes the index an
// ordinary one. An ordinary index it reads is kept in the repository's IndexCache, so that the status that follows
// does not parse it again.

#include <cstdint>
#include <optional>

#include <git2.h>

#include "git/Error.hpp"
#include "git/detail/IndexCache.hpp"
#include "git/detail/IndexStamp.hpp"

namespace quorvel::git::detail {

class WholeIndexReader {
public:
    explicit WholeIndexReader(IndexCache& cache) : cache_(cache) {}

    /// Hands libgit2 the index whole when the file is split or sparse (again when the file changed), its own
    /// reading of the file back when it no longer is; never throws. The form of the index libgit2 reads in memory,
    /// with the command that makes it an ordinary one; none when libgit2 reads the file itself.
    const std::optional<Error::UnsupportedIndex>& update(git_repository* repository);

private:
    IndexCache& cache_;
    std::optional<IndexStamp> stamp_;
    std::optional<Error::UnsupportedIndex> form_;
};

} // namespace quorvel::git::detail
