#pragma once

// Private to git/: attributes read as Git reads them where libgit2 reads others. libgit2 reads a folder's working
// and staged attributes files both and applies the rules of each; Git reads the staged file only when the working
// one is absent or not a regular file. libgit2 also follows a working `.gitattributes` that is a symbolic link,
// which Git (since 2.32) does not open. So files are filtered through a second handle on the repository whose
// index holds only the staged attributes files Git reads, and, under a linked attributes file, whose working
// folder is a private one holding copies of the regular attributes files Git reads.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

class AttributeView {
public:
    /// For `repository`, whose index holds the attributes files `staged` (its stage-0 ones).
    AttributeView(git_repository* repository, std::vector<StagedAttributesFile> staged);
    ~AttributeView();
    AttributeView(const AttributeView&) = delete;
    AttributeView& operator=(const AttributeView&) = delete;

    /// The handle to filter the working file `path` through (the repository itself where libgit2 reads what Git
    /// reads); its working folder may not be the repository's, so files are read from the repository's. Throws
    /// Error when a private folder cannot be made.
    git_repository* through(std::string_view path);

    /// What `path`'s filters are read from: the attributes files of its folders and of the repository (their
    /// stat data and staged ids) and the settings of line endings; a hash remembered for other ones is stale.
    std::string filtersOf(std::string_view path);

private:
    enum class Working { Absent, Regular, Link };
    Working working(const std::string& folder);
    Owned<RepositoryTag> open();
    void copyIntoShadow(const std::string& file);
    /// Gives `view`'s index the repository's entry for `path`: libgit2 leaves line endings alone under
    /// `text=auto` where the staged file holds a CR, as Git does, and reads that from the index.
    void carryEntry(git_repository* view, std::string_view path);

    git_repository* repository_;
    std::string root_;
    std::vector<StagedAttributesFile> staged_;
    bool stagedDiffers_ = false;
    std::vector<const StagedAttributesFile*> read_; ///< the staged files Git reads
    Owned<RepositoryTag> view_;                     ///< the index view, on the repository's working folder
    Owned<RepositoryTag> shadowView_;               ///< the same on the private folder
    std::string shadow_;                            ///< the private folder, ending in '/'
    struct Folder {
        Working working;
        std::string stamp;
    };
    std::unordered_map<std::string, Folder> folders_;
    std::string common_; ///< the part of filtersOf() that every path shares
    std::unordered_map<std::string, bool> copied_;
    std::unordered_map<std::string, bool> carried_;
};

/// The view for staging the working file `path` into `index`, by the attributes files of the folders above it.
AttributeView attributeView(git_repository* repository, git_index* index, const char* path);

/// The view for hashing `repository`'s working files, whose index holds the attributes files `staged`.
AttributeView attributeView(git_repository* repository, std::vector<StagedAttributesFile> staged);

} // namespace quorvel::git::detail
