#pragma once

// Private to git/: what the status pass reads of an index entry's mode and flags, and the one rule of which
// entries libgit2's status answers (git/detail/STATUS.md).

#include <cstddef>
#include <cstdint>

#include "git/detail/IndexFile.hpp"
#include "git/detail/WholeIndex.hpp"

namespace quorvel::git::detail {

inline constexpr std::uint32_t regularMode = 0100644;
inline constexpr std::uint32_t executableMode = 0100755;
inline constexpr std::uint32_t linkMode = 0120000;
inline constexpr std::uint32_t gitlinkMode = 0160000;
inline constexpr std::uint32_t fileTypeMask = 0170000;
inline constexpr std::uint16_t stageMask = 0x3000;
inline constexpr std::uint16_t assumeValidFlag = 0x8000;

inline bool isIntentToAdd(const IndexFile::Entry& entry) {
    return (entry.flags & indexExtendedFlag) != 0 && (entry.extendedFlags & indexIntentToAddFlag) != 0;
}

/// The one rule of what libgit2's status answers (git/detail/STATUS.md): a conflicted path (any stage but 0) and a
/// submodule. Every other entry, and every path only in HEAD or the working tree, is this pass's.
inline bool answeredByLibgit2(const IndexFile::Entry& entry) {
    return (entry.flags & stageMask) != 0 || entry.mode == gitlinkMode;
}

inline bool isSkipWorktree(const IndexFile::Entry& entry) {
    return (entry.flags & indexExtendedFlag) != 0 && (entry.extendedFlags & indexSkipWorktreeFlag) != 0;
}

/// Asks for the entries a loop over the index reaches soon: the index is larger than the caches, and the stat
/// calls between two entries evict it.
inline void fetchEntriesAhead(const IndexFile& index, std::size_t i, std::size_t end) {
    constexpr std::size_t ahead = 8;
    if (i + ahead < end) {
        // An entry's fields and path span two or three cache lines; the path is read from its end too.
        const auto* entry = index.entries.data() + index.entries.offset(i + ahead);
        __builtin_prefetch(entry);
        __builtin_prefetch(entry + 64);
        __builtin_prefetch(entry + 128);
    }
}

} // namespace quorvel::git::detail
