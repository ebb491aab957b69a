#pragma once

// libgit2's status list, owned, with by-value copies of its entries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/Diff.hpp"
#include "git/Handle.hpp"

namespace quorvel::git {

class StatusList {
public:
    class Options {
    public:
        enum class Scope : std::uint32_t { indexAndWorkingTree = 0, indexOnly = 1, workingTreeOnly = 2 };

        /// libgit2's status option bits.
        struct Flags {
            std::uint32_t rawValue = 0;
            static constexpr std::uint32_t includeUntracked = 0x1;
            static constexpr std::uint32_t includeIgnored = 0x2;
            static constexpr std::uint32_t includeUnmodified = 0x4;
            static constexpr std::uint32_t excludeSubmodules = 0x8;
            static constexpr std::uint32_t recurseUntrackedDirectories = 0x10;
            static constexpr std::uint32_t disablePathspecMatch = 0x20;
            static constexpr std::uint32_t recurseIgnoredDirectories = 0x40;
            static constexpr std::uint32_t renamesHeadToIndex = 0x80;
            static constexpr std::uint32_t renamesIndexToWorkingTree = 0x100;
            static constexpr std::uint32_t sortCaseSensitively = 0x200;
            static constexpr std::uint32_t sortCaseInsensitively = 0x400;
            static constexpr std::uint32_t renamesFromRewrites = 0x800;
            static constexpr std::uint32_t noRefresh = 0x1000;
            static constexpr std::uint32_t updateIndex = 0x2000;
            static constexpr std::uint32_t includeUnreadable = 0x4000;
            static constexpr std::uint32_t includeUnreadableAsUntracked = 0x8000;
        };

        Options(Scope scope, Flags flags) : scope(scope), flags(flags) {}

        Scope scope;
        Flags flags;
        /// Only these paths when any (with `disablePathspecMatch`, each matched whole): libgit2 then opens no other
        /// file.
        std::vector<std::string> paths = {};
    };

    /// libgit2's status bits of one entry.
    struct EntryFlags {
        std::uint32_t rawValue = 0;
        static constexpr std::uint32_t current = 0;
        static constexpr std::uint32_t indexNew = 0x1;
        static constexpr std::uint32_t indexModified = 0x2;
        static constexpr std::uint32_t indexDeleted = 0x4;
        static constexpr std::uint32_t indexRenamed = 0x8;
        static constexpr std::uint32_t indexTypeChanged = 0x10;
        static constexpr std::uint32_t workingTreeNew = 0x80;
        static constexpr std::uint32_t workingTreeModified = 0x100;
        static constexpr std::uint32_t workingTreeDeleted = 0x200;
        static constexpr std::uint32_t workingTreeTypeChanged = 0x400;
        static constexpr std::uint32_t workingTreeRenamed = 0x800;
        static constexpr std::uint32_t workingTreeUnreadable = 0x1000;
        static constexpr std::uint32_t ignored = 0x4000;
        static constexpr std::uint32_t conflicted = 0x8000;
        bool contains(std::uint32_t bits) const { return (rawValue & bits) != 0; }
    };

    struct Entry {
        EntryFlags status;
        /// HEAD to index.
        std::optional<Diff::FileDelta> x;
        /// Index to working tree.
        std::optional<Diff::FileDelta> y;
    };

    /// Takes over a status list; the repository behind `workingTree` must outlive it.
    StatusList(detail::Owned<detail::StatusListTag> handle, detail::WorkingTreeAccess workingTree)
        : handle_(std::move(handle)), workingTree_(workingTree) {}

    /// The number of entries; never fails.
    [[nodiscard]] std::size_t count() const;
    /// The entry at `position` (< count()); a position outside is a programming error.
    [[nodiscard]] Entry operator[](std::size_t position) const;

    /// The native handle, owned by this list.
    detail::Opaque<detail::StatusListTag>* handle() const { return handle_.get(); }

private:
    detail::Owned<detail::StatusListTag> handle_;
    detail::WorkingTreeAccess workingTree_;
};

} // namespace quorvel::git
