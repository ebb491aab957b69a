#pragma once

// Private to git/: attributes read as Git reads them when the working tree and the index both hold a folder's
// attributes file. libgit2 reads both and applies the rules of each; Git reads the staged file only when the
// working one is absent. So after an unfinished edit of `.gitattributes`, libgit2 would filter files by rules the
// working file no longer holds. The view is a second handle on the repository whose index holds only the staged
// attributes files Git reads; working files are hashed through it.

#include <string>
#include <vector>

#include <git2.h>

#include "git/Handle.hpp"
#include "git/OID.hpp"

namespace quorvel::git::detail {

struct StagedAttributesFile {
    std::string path; ///< relative, ending in ".gitattributes"
    OID oid;
    std::uint32_t mode = 0;
};

/// A handle to hash `repository`'s working files through when a staged attributes file (of `staged`, the index's
/// stage-0 ones) differs from the working file in its place; none when libgit2 reads what Git reads (no working
/// file differs), or no view can be made.
Owned<RepositoryTag> attributeView(git_repository* repository, const std::vector<StagedAttributesFile>& staged);

/// The view for staging the working file `path` into `index`, by the attributes files of the folders above it.
Owned<RepositoryTag> attributeView(git_repository* repository, git_index* index, const char* path);

} // namespace quorvel::git::detail
