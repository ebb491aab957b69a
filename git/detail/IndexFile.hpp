#pragma once

// Private to git/: a read-only view of the index file's entries and of the tree they write. The file comes from
// outside: its trailing checksum must match (libgit2 checks it too), every length is checked against the bytes, and
// anything unusual answers none, so that the caller falls back to libgit2, which reports the damage in its own
// words. The cached tree (the TREE extension) is not trusted: the tree is computed from the entries themselves.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/HugePageAllocator.hpp"
#include "git/OID.hpp"
#include "git/detail/IndexBytes.hpp"

namespace quorvel::git::detail {

struct IndexFile {
    /// An entry as the pass reads it, decoded from its bytes where it is asked for.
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
        std::uint32_t pathOffset = 0;    ///< into the entries' bytes
        std::uint32_t pathLength = 0;
    };

    /// The entries as one offset each into bytes that hold them as versions 2 and 3 store them (fixed fields,
    /// extended flags when flagged, the path and a NUL): the index file itself, so that a large index is not
    /// copied into a struct per file (in a fresh process, new pages cost more than reading the file), or bytes
    /// written out for a version 4 or joined index. The bytes were checked when the offsets were taken.
    class Entries {
    public:
        class Iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Entry;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Entry;
            Iterator() = default;
            Iterator(const Entries& entries, std::size_t i) : entries_(&entries), i_(i) {}
            Entry operator*() const { return (*entries_)[i_]; }
            Iterator& operator++() {
                ++i_;
                return *this;
            }
            Iterator operator++(int) { return {*entries_, i_++}; }
            bool operator==(const Iterator& other) const { return i_ == other.i_; }

        private:
            const Entries* entries_ = nullptr;
            std::size_t i_ = 0;
        };

        Entries() = default;
        Entries(std::shared_ptr<const IndexBytes> bytes, std::vector<std::uint32_t> offsets)
            : bytes_(std::move(bytes)), offsets_(std::move(offsets)) {}

        std::size_t size() const { return offsets_.size(); }
        bool empty() const { return offsets_.empty(); }
        Entry operator[](std::size_t i) const {
            const auto* data = reinterpret_cast<const unsigned char*>(bytes_->data());
            const auto* at = data + offsets_[i];
            auto entry = fields(at);
            const auto* name = at + 62 + ((entry.flags & 0x4000) ? 2 : 0);
            entry.pathOffset = static_cast<std::uint32_t>(name - data);
            // A length that does not fit the flags is the longest one the reader takes, followed by its NUL.
            entry.pathLength = (entry.flags & 0x0fff) == 0x0fff
                                   ? static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(name)))
                                   : entry.flags & 0x0fffu;
            return entry;
        }
        Entry back() const { return (*this)[size() - 1]; }
        Iterator begin() const { return {*this, 0}; }
        Iterator end() const { return {*this, size()}; }

        /// Where the entry `i` starts in bytes().
        std::uint32_t offset(std::size_t i) const { return offsets_[i]; }
        const char* data() const { return bytes_ ? bytes_->data() : nullptr; }
        const std::shared_ptr<const IndexBytes>& bytes() const { return bytes_; }

        /// The fields of the entry at `at` before its path (inlined, so that a loop decodes only what it reads).
        static Entry fields(const unsigned char* at) {
            Entry entry;
            entry.ctimeSeconds = word(at);
            entry.ctimeNanoseconds = word(at + 4);
            entry.mtimeSeconds = word(at + 8);
            entry.mtimeNanoseconds = word(at + 12);
            entry.inode = word(at + 20);
            entry.mode = word(at + 24);
            entry.user = word(at + 28);
            entry.group = word(at + 32);
            entry.size = word(at + 36);
            std::memcpy(entry.oid.bytes().data(), at + 40, OID::size);
            entry.flags = halfWord(at + 60);
            entry.extendedFlags = (entry.flags & 0x4000) ? halfWord(at + 62) : 0;
            return entry;
        }

    private:
        static std::uint32_t word(const unsigned char* at) {
            std::uint32_t value = 0;
            std::memcpy(&value, at, sizeof value);
            return __builtin_bswap32(value);
        }
        static std::uint16_t halfWord(const unsigned char* at) {
            return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
        }

        std::shared_ptr<const IndexBytes> bytes_;
        std::vector<std::uint32_t> offsets_;
    };

    /// Writes entries out in the form Entries reads, for an index not read in place.
    class EntriesWriter {
    public:
        void reserve(std::size_t entries, std::size_t pathBytes);
        /// False when the bytes would outgrow 32-bit offsets.
        bool append(const Entry& entry, std::string_view path);
        Entries finish() &&;

    private:
        IndexBytes bytes_;
        std::vector<std::uint32_t> offsets_;
    };

    Entries entries;
    /// An extension Git requires readers to understand, other than the two below.
    bool hasRequiredExtension = false;
    /// The split index's "link" extension as stored: the shared index's id, then the bitmaps of the shared
    /// entries this file deletes and replaces. Replacing entries come first here, with empty paths.
    std::optional<std::string> link;
    /// The sparse index's "sdir" extension: entries with a mode of 040000 stand for whole folders.
    bool sparseDirectories = false;

    /// The entries' bytes: the index file itself for versions 2 and 3.
    const std::shared_ptr<const IndexBytes>& file() const { return entries.bytes(); }
    /// Each path is followed by a NUL, so that a path's end is a C string for the system calls.
    std::string_view path(const Entry& entry) const { return {entries.data() + entry.pathOffset, entry.pathLength}; }

    /// libgit2 refuses paths this long (its path buffer, the NUL included); the reader leaves them to it.
    static constexpr std::size_t pathLimit = 4096;

    /// The entries of the index bytes, in the file's order; none when the bytes are not an index of version 2, 3
    /// or 4 whose entries and extensions all fit and whose checksum matches, when a path is `pathLimit` bytes or
    /// longer, or when an entry has no path outside a split index. Memory stays in proportion to the bytes.
    static std::optional<IndexFile> parse(std::string_view bytes);
    /// As above, the entries of versions 2 and 3 read where they lie in `bytes`.
    static std::optional<IndexFile> parse(std::shared_ptr<const IndexBytes> bytes);

    /// The id of the tree the entries write, as `git write-tree` computes it; none when an entry has no place in a
    /// tree (a conflict stage, an intent-to-add entry, an unusual mode or path). A split index's file holds part
    /// of the entries: its tree is that of the whole index only once joined with the shared one. It hashes every
    /// folder's listing, so a caller computes it once, where its time is hidden.
    std::optional<OID> writtenTree() const;
};

} // namespace quorvel::git::detail
