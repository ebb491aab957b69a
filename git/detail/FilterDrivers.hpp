#pragma once

// Private to git/: the filter drivers a repository's attributes and configuration name, which libgit2 cannot run,
// and the working-tree encodings, which libgit2 does not convert.

#include <optional>
#include <string>
#include <string_view>

#include <git2.h>

namespace quorvel::git::detail {

/// The filter driver that `filter` attributes name for `path` when Git would run one to store it (a clean command,
/// a process, or a driver marked required, as Git LFS sets up): libgit2 knows only its built-in filters and would
/// store the bytes unfiltered. None when Git stores the bytes as its built-in filters make them; throws Error.
/// A `working-tree-encoding` other than UTF-8 counts as one, named "working-tree-encoding=<encoding>": Git stores
/// the file converted to UTF-8, libgit2 the bytes as they are.
std::optional<std::string> externalFilterDriver(git_repository* repository, const char* path);

/// The encoding `working-tree-encoding` names for `path`, which Git converts from to store the file in UTF-8; none
/// when none is set or it is UTF-8; throws Error.
std::optional<std::string> workingTreeEncoding(git_repository* repository, const char* path);

/// `bytes` of the working file `path` as Git stores them, through the filters libgit2 runs (line endings, `ident`):
/// unsafe conversions (mixed line endings) are made, as `git diff` and `git status` make them, rather than refused;
/// throws Error.
std::string storedBytes(git_repository* repository, const char* path, std::string bytes);
/// Whether a filter applies to `path`, so that storedBytes may change its bytes; throws Error.
bool hasCleanFilters(git_repository* repository, const char* path);

/// `bytes` in `encoding` converted to UTF-8 as Git converts them; none when they are not valid in it.
std::optional<std::string> fromWorkingTreeEncoding(std::string_view bytes, const std::string& encoding);

} // namespace quorvel::git::detail
