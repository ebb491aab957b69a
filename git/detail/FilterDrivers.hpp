#pragma once

// Private to git/: the filter drivers a repository's attributes and configuration name, which libgit2 cannot run.

#include <optional>
#include <string>

#include <git2.h>

namespace quorvel::git::detail {

/// The filter driver that `filter` attributes name for `path` when Git would run one to store it (a clean command,
/// a process, or a driver marked required, as Git LFS sets up): libgit2 knows only its built-in filters and would
/// store the bytes unfiltered. None when Git stores the bytes as its built-in filters make them; throws Error.
std::optional<std::string> externalFilterDriver(git_repository* repository, const char* path);

} // namespace quorvel::git::detail
