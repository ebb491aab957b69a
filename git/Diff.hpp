#pragma once

// A libgit2 diff between two states of a repository (a tree, the index, the working tree), its deltas and the
// options it is made with.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "foundation/Delta.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/DiffFile.hpp"
#include "git/FileDiff.hpp"
#include "git/Handle.hpp"

namespace quorvel::git {

namespace detail {
struct DeltaRecord;
class StringArray;
struct WorkingTreeDiffOptions;
} // namespace detail

class Diff {
public:
    using File = DiffFile;

    /// One delta of a diff, borrowed: valid only inside the forEachDelta body that receives it.
    class Delta {
    public:
        enum class Status : std::uint8_t {
            unmodified = 0,
            added = 1,
            deleted = 2,
            modified = 3,
            renamed = 4,
            copied = 5,
            ignored = 6,
            untracked = 7,
            typeChange = 8,
            unreadable = 9,
            conflicted = 10,
        };
        static std::optional<Status> status(std::uint8_t rawValue) {
            return rawValue <= 10 ? std::optional(static_cast<Status>(rawValue)) : std::nullopt;
        }

        Delta(const detail::DeltaRecord* record, detail::WorkingTreeAccess workingTree)
            : record_(record), workingTree_(workingTree) {}

        Status status() const;
        /// The old file; none when the delta has no old side (an added or untracked file). Whether a side exists
        /// is read from the delta's status, and a working-tree file that libgit2 has not hashed is hashed here,
        /// so a present side always names its content.
        std::optional<DiffFile> sourceFile() const;
        /// The new file; none when the delta has no new side (a deleted file).
        std::optional<DiffFile> targetFile() const;
        /// Both files; none only when neither side exists.
        std::optional<quorvel::Delta<DiffFile>> fileDelta() const;

    private:
        const detail::DeltaRecord* record_;
        detail::WorkingTreeAccess workingTree_;
    };

    /// A delta kept by value, as the status rows receive it. Both files are read whatever their ids (a side
    /// libgit2 has not hashed has a zero id); `hasOldSide`/`hasNewSide` say whether the side exists.
    struct FileDelta {
        Delta::Status status = Delta::Status::unmodified;
        std::uint32_t flags = 0;
        DiffFile fileX; ///< the old file
        DiffFile fileY; ///< the new file
        bool hasOldSide = true;
        bool hasNewSide = true;
    };

    class Options {
    public:
        /// libgit2's diff option bits; any bit may be given through the raw value.
        struct Flags {
            std::uint32_t rawValue = 0;
            static constexpr std::uint32_t includeUntracked = 0x8;
            static constexpr std::uint32_t recurseUntrackedDirectories = 0x10;
            static constexpr std::uint32_t includeUnmodified = 0x20;
            static constexpr std::uint32_t untrackedContent = 0x2000000;
            friend bool operator==(const Flags&, const Flags&) = default;
        };

        /// Every path is matched literally; an empty set covers the whole repository.
        Options(const std::unordered_set<RelativeFilePath>& paths, Flags flags, std::uint32_t contextLinesCount);
        Options(Options&&) noexcept;
        Options& operator=(Options&&) noexcept;
        ~Options();

        /// Toggles libgit2's reverse bit.
        void reverse();
        bool isReversed() const;
        std::uint32_t flags() const;
        std::size_t pathCount() const;

        /// The libgit2 record (a git_diff_options).
        void* record() { return record_.get(); }

    private:
        struct Record;
        std::unique_ptr<Record> record_;
    };

    /// Takes over a diff; the repository behind `workingTree` must outlive it. A diff that reads the working tree
    /// keeps the options it was made with (`workingTreeOptions`), so that its text diff reads working files itself.
    Diff(detail::Owned<detail::DiffTag> handle, detail::WorkingTreeAccess workingTree,
         std::shared_ptr<const detail::WorkingTreeDiffOptions> workingTreeOptions = nullptr)
        : handle_(std::move(handle)), workingTree_(workingTree), workingTreeOptions_(std::move(workingTreeOptions)) {}

    std::size_t deltasCount() const;
    /// Calls `body` with each delta in order; an exception of the body ends the walk and passes through.
    void forEachDelta(const std::function<void(const Delta&)>& body) const;
    /// The text diff of a one-file diff; none when the diff reports no file. A working-tree file is read into
    /// memory first, never mapped: another program may shorten it meanwhile. A diff of more than one file throws
    /// Error::UnexpectedNonBlobDiff, one that reads the working tree before reading any file (a path whose type
    /// changed is two files).
    std::optional<FileDiff> blobDiff() const;

    detail::Opaque<detail::DiffTag>* handle() const { return handle_.get(); }

private:
    detail::Owned<detail::DiffTag> handle_;
    detail::WorkingTreeAccess workingTree_;
    std::shared_ptr<const detail::WorkingTreeDiffOptions> workingTreeOptions_;
};

} // namespace quorvel::git
