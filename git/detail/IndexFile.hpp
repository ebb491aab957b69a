#pragma once

// Private to git/: a read-only view of the index file's entries and of the tree they write. The file comes from
// outside: its trailing checksum must match (libgit2 checks it too), every length is checked against the bytes, and
// anything unusual answers none, so that the caller falls back to libgit2, which reports the damage in its own
// words. The cached tree (the TREE extension) is not trusted: the tree is computed from the entries themselves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/HugePageAllocator.hpp"
#include "foundation/PrefaultedAllocator.hpp"
#include "git/OID.hpp"
#include "git/detail/IndexBytes.hpp"

namespace quorvel::git::detail {

struct IndexFile {
    struct Entry {
        std::uint32_t ctimeSeconds = 0;
        std::uint32_t ctimeNanoseconds = 0;
        std::uint32_t mtimeSeconds = 0;
        std::uint32_t mtimeNanoseconds = 0;
        std::uint32_t inode = 0;
        std::uint32_t mode = 0;
        std::uint32_t user = 0;
        std::uint32_t group = 0;
        std::uint32_t size = 0;
        OID oid;
        std::uint16_t flags = 0;         ///< stage, assume-valid, extended
        std::uint16_t extendedFlags = 0; ///< skip-worktree, intent-to-add
        std::uint32_t pathOffset = 0;    ///< into pathBytes()
        std::uint32_t pathLength = 0;
    };

    // A large index has megabytes of each, written once in one pass.
    using Entries = std::vector<Entry, HugePageAllocator<Entry>>;
    using Paths = std::basic_string<char, std::char_traits<char>, PrefaultedAllocator<char>>;

    Entries entries;
    /// The paths, each followed by a NUL, so that a path's end is a C string for the system calls; empty when the
    /// entries' paths are those of `file`.
    Paths paths;
    /// The index file the entries' paths are read from in place: versions 2 and 3 store each path with a NUL.
    std::shared_ptr<const IndexBytes> file;
    /// An extension Git requires readers to understand, other than the two below.
    bool hasRequiredExtension = false;
    /// The split index's "link" extension as stored: the shared index's id, then the bitmaps of the shared
    /// entries this file deletes and replaces. Replacing entries come first here, with empty paths.
    std::optional<std::string> link;
    /// The sparse index's "sdir" extension: entries with a mode of 040000 stand for whole folders.
    bool sparseDirectories = false;

    const char* pathBytes() const { return file ? file->data() : paths.data(); }
    std::string_view path(const Entry& entry) const { return {pathBytes() + entry.pathOffset, entry.pathLength}; }

    /// libgit2 refuses paths this long (its path buffer, the NUL included); the reader leaves them to it.
    static constexpr std::size_t pathLimit = 4096;

    /// The entries of the index bytes, in the file's order; none when the bytes are not an index of version 2, 3
    /// or 4 whose entries and extensions all fit and whose checksum matches, when a path is `pathLimit` bytes or
    /// longer, or when an entry has no path outside a split index. Memory stays in proportion to the bytes.
    static std::optional<IndexFile> parse(std::string_view bytes);
    /// As above, the entries of versions 2 and 3 keeping their paths in `bytes` (a large index's paths are not
    /// copied: in a fresh process, new pages cost more than reading them).
    static std::optional<IndexFile> parse(std::shared_ptr<const IndexBytes> bytes);

    /// The id of the tree the entries write, as `git write-tree` computes it; none when an entry has no place in a
    /// tree (a conflict stage, an intent-to-add entry, an unusual mode or path). A split index's file holds part
    /// of the entries: its tree is that of the whole index only once joined with the shared one. It hashes every
    /// folder's listing, so a caller computes it once, where its time is hidden.
    std::optional<OID> writtenTree() const;

private:
    static std::optional<IndexFile> parse(std::string_view bytes, std::shared_ptr<const IndexBytes> file);
};

} // namespace quorvel::git::detail
