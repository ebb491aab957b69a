#pragma once

// Private to git/: the shape of a large index file, walked as Git walks it before anything reads it whole. libgit2
// and the status read an index whole (and check its checksum) before they find it damaged; a forged index of
// gigabytes cost minutes and as much memory, where `git status` refuses it at the first entry or extension it
// cannot read. The walk reads the entries in blocks and jumps over the extensions' contents.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel::git::detail {

/// Indexes up to this size are read whole without a walk first: reading them costs little.
inline constexpr std::uint64_t walkedIndexSize = std::uint64_t{32} << 20;

/// What Git would refuse in the index file open at `descriptor` (`size` bytes, of index `version` with `count`
/// entries, its header checked): an entry or extension running past the end, or an extension Git must understand
/// and does not know. None when its shape is sound.
std::optional<std::string> indexStructureFault(int descriptor, std::uint64_t size, std::uint32_t version,
                                               std::uint64_t count);

} // namespace quorvel::git::detail
