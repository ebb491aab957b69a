#pragma once

// Private to git/: the size above which Git treats a file as binary and does not read it for a diff
// (core.bigFileThreshold).

#include <cstdint>

#include <git2.h>

namespace quorvel::git::detail {

/// Git's threshold when the configuration sets none: 512 MiB.
inline constexpr std::uint64_t defaultBigFileThreshold = std::uint64_t{512} << 20;

/// The repository's core.bigFileThreshold (with Git's k, m and g suffixes); the default when it is unset or no
/// size.
std::uint64_t bigFileThreshold(git_repository* repository);

} // namespace quorvel::git::detail
