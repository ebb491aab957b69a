#pragma once

// The staging area. Changes stay in memory until write(). Every function that changes it throws Error for a
// libgit2 failure and leaves the in-memory index as far as it got; nothing reaches the disk before write().

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <variant>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/Error.hpp"
#include "git/Handle.hpp"
#include "git/OID.hpp"
#include "git/Tree.hpp"
#include "git/TreeEntry.hpp"

namespace quorvel::git {

class Repository;

namespace detail {
struct IndexEntryRecord; // a git_index_entry
}

/// Builds the entry mode for a raw file mode; none for a mode Git does not store.
std::optional<EntryMode> entryMode(std::uint32_t rawValue);

class Index {
public:
    /// A borrowed view of one index entry, valid only inside the body that receives it.
    class Entry {
    public:
        explicit Entry(const detail::IndexEntryRecord* record) : record_(record) {}
        OID oid() const;
        /// The mode as Git reads it: a file's mode by its owner's execute bit, an unknown type as unreadable.
        EntryMode mode() const;
        RelativeFilePath path() const;

    private:
        const detail::IndexEntryRecord* record_;
    };

    /// A whole-file staging decision for one path.
    struct Action {
        /// Take the path out of the index: the one file, or every entry below the folder whose file is gone
        /// from the working tree (a folder that still holds files is never removed whole).
        struct Remove {
            bool isTree = false;
            friend bool operator==(const Remove&, const Remove&) = default;
        };
        /// Stage the working-tree file.
        struct AddBlob {
            friend bool operator==(const AddBlob&, const AddBlob&) = default;
        };
        /// Give the path its content and mode in HEAD, or take it out when HEAD has no such file.
        struct ResetBlob {
            friend bool operator==(const ResetBlob&, const ResetBlob&) = default;
        };

        std::variant<Remove, AddBlob, ResetBlob> value;

        static Action remove(bool isTree) { return {Remove{isTree}}; }
        static Action addBlob() { return {AddBlob{}}; }
        static Action resetBlob() { return {ResetBlob{}}; }
        friend bool operator==(const Action&, const Action&) = default;
    };

    explicit Index(detail::Owned<detail::IndexTag> handle) : handle_(std::move(handle)) {}
    /// An index to read only: every change throws Error (`refusal`, which says what makes it one to change).
    Index(detail::Owned<detail::IndexTag> handle, Error::UnsupportedIndex refusal)
        : handle_(std::move(handle)), refusal_(std::move(refusal)) {}
    Index(Index&& other) noexcept
        : handle_(std::move(other.handle_)), unwritten_(std::exchange(other.unwritten_, false)),
          refusal_(std::move(other.refusal_)) {}
    Index& operator=(Index&&) = delete;
    /// Drops changes that were not written: the repository shares one index, whose status and next write would
    /// otherwise hold them.
    ~Index();

    /// Calls `body` with the entry at `path` and `stage` (0 is the normal stage); none without calling it when
    /// there is no such entry.
    template <class Body>
    [[nodiscard]] auto withEntry(const RelativeFilePath& path, int stage, Body&& body) const
        -> std::optional<std::invoke_result_t<Body, const Entry&>> {
        const auto* record = entryRecord(path, stage);
        if (!record) {
            return std::nullopt;
        }
        return std::forward<Body>(body)(Entry(record));
    }

    /// Stages the working-tree file as `git add -A` stores it (an entry marked assume-unchanged stays as it is, so
    /// does a skip-worktree one whose file is absent; a file now a folder leaves the index); throws Error
    /// (FileNotFound) when there is none, ExternalFilter when Git would store it through a filter driver that only
    /// Git runs (Git LFS), DamagedRepository when the path holds a pipe or a device, which Git refuses to add.
    void addBlob(const RelativeFilePath& path);
    /// Stages `bytes` (copied) as the content of `path` (mode 100644); throws Error.
    void add(std::span<const std::byte> bytes, const RelativeFilePath& path);
    /// Stages every working-tree change, as `git add --all`, except that a nested repository stays untracked
    /// where Git would record it as a submodule without one; throws Error, ExternalFilter when Git would
    /// store a file through a filter driver, DamagedRepository when a changed path holds a pipe or a device,
    /// which Git refuses to add. Every file is read, never mapped: another program may shorten it meanwhile.
    void addAll();
    /// Replaces the whole index by the tree's entries; throws Error.
    void add(const Tree& tree);
    /// Removes the entry of the file (no error when there is none); throws Error.
    void removeBlob(const RelativeFilePath& path);
    /// Removes every entry below the folder; throws Error.
    void removeTree(const RelativeFilePath& path);
    /// Removes every entry below the folder whose file is gone from `workingTree`, every entry when the folder
    /// holds no file there any more, but never a skip-worktree entry (a sparse checkout's); throws Error.
    void removeTreeMissingFrom(const RelativeFilePath& path, const AbsoluteFilePath& workingTree);
    /// Removes every entry; throws Error.
    void removeAll();
    /// Writes the index to disk; throws Error (the file on disk is then unchanged), IndexChangedOnDisk when
    /// another program wrote it after it was read.
    void write();
    /// Whether the file on disk is no longer the one this index was read from or last wrote; never throws.
    [[nodiscard]] bool changedOnDisk() const;
    /// The number of entries, all stages counted; never throws.
    [[nodiscard]] std::size_t entryCount() const;

    /// Applies whole-file decisions; the first failure stops, leaving earlier ones applied in memory. Staging a
    /// removal or a file at a path that holds a pipe or a device throws Error::DamagedRepository, as Git refuses to
    /// add it.
    void apply(const std::unordered_map<RelativeFilePath, Action>& actions, Repository& repository);

    detail::Opaque<detail::IndexTag>* handle() const { return handle_.get(); }

private:
    const detail::IndexEntryRecord* entryRecord(const RelativeFilePath& path, int stage) const;
    /// Removes the entries that cannot stay beside a file at `path`: below a folder of its name, or files in
    /// place of its folders.
    void removeEntriesInTheWay(const RelativeFilePath& path);
    void dropUnwrittenChanges() noexcept;
    /// Throws the refusal of an index to read only.
    void checkChangeable() const;

    detail::Owned<detail::IndexTag> handle_;
    /// Changed in memory since it was read or last written.
    bool unwritten_ = false;
    std::optional<Error::UnsupportedIndex> refusal_;
};

} // namespace quorvel::git
