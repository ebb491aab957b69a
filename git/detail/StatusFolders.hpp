#pragma once

// Private to git/: the folders that hold tracked files, as the status pass keeps them: built from the index's
// paths without recursion, opened once without following links, each with what the listing finds in it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/PrefaultedAllocator.hpp"
#include "git/detail/Descriptor.hpp"
#include "git/detail/IgnoreRules.hpp"
#include "git/detail/IndexFile.hpp"

namespace quorvel::git::detail {

/// A per-file list of the folder table. In a status's first pass over a folder of tens of thousands of files these
/// grow to megabytes of fresh memory, whose large blocks are faulted in by one call each.
template <class T> using PerFile = std::vector<T, PrefaultedAllocator<T>>;

struct StatusFolder {
    std::string_view path; ///< "" for the top, else without a trailing slash (a view into the index's paths)
    std::size_t parent = 0;
    std::string_view name;
    PerFile<std::uint32_t> files;          ///< index entries directly inside, in the index's order
    PerFile<std::string_view> names;       ///< their names, in the same order
    std::vector<bool> anyType;             ///< per name: a submodule, whose folder is what the index holds
    std::vector<std::string_view> folders; ///< names of the folders inside that hold tracked files
    std::unordered_map<std::string_view, std::size_t> children; ///< those folders, by name
    Descriptor descriptor;
    bool missing = false;
    bool barred = false;   ///< may not be searched, or lies below one that may not: Git shows none of its files
    bool unlisted = false; ///< may be searched, not listed (its descriptor only looks names up): no untracked names
    struct Untracked {
        std::string name;
        unsigned char type;
    };
    std::vector<Untracked> untracked;
    bool ignored = false;               ///< the folder matches an ignore rule: nothing untracked below counts
    const IgnoreScope* scope = nullptr; ///< the ignore files in force inside
};

/// The folder table of one index, the top folder first and each folder after its parent.
class StatusFolders {
public:
    StatusFolders(const IndexFile& index, std::string root) : index_(index), root_(std::move(root)) {}

    /// The folders that hold tracked files, each after its parent, built without recursion however deep a path
    /// is; false when a path, the order or the number of folders is unusual.
    bool build();

    /// Opens every folder without following links; a missing folder, or a file or link in its place, has no
    /// tracked file (Git looks at a link, not through it).
    bool openAll();

    std::deque<StatusFolder>& folders() { return folders_; }
    /// Per index entry, its folder's position.
    const PerFile<std::uint32_t>& entryFolder() const { return entryFolder_; }
    /// Conflicted paths and submodules: libgit2's (answeredByLibgit2()).
    std::unordered_set<std::string>& libgit2Paths() { return libgit2Paths_; }
    /// Whether an attributes file is tracked, or found by the listing: filters may apply.
    std::atomic<bool>& attributes() { return attributes_; }

private:
    const IndexFile& index_;
    const std::string root_;
    std::deque<StatusFolder> folders_;
    PerFile<std::uint32_t> entryFolder_;
    std::unordered_set<std::string> libgit2Paths_;
    std::atomic<bool> attributes_{false};
};

} // namespace quorvel::git::detail
