#pragma once

// Private to git/: the untracked files below a folder that holds no tracked file, listed as `git status -uall`
// lists them. The walk keeps no folder open while it descends and follows no link at the end of a path: each
// folder is opened by its path from the top. Its depth costs a path per pending folder, not a stack
// frame, and every file is judged once against the ignore files of its own folders. A nested repository is
// listed as its folder with a trailing slash; a folder that cannot be opened is passed over, as Git passes it
// over (with a warning of its own).

#include <string>
#include <string_view>
#include <vector>

#include "git/detail/IgnoreRules.hpp"

namespace quorvel::git::detail {

/// Appends to `found` the untracked files (and nested repositories, "path/") at and below the folder `path`
/// (relative to the working tree open as `root`), which must itself be untracked and not ignored; `scope` holds
/// the ignore files of the folders above it. `ignoreCase` is core.ignorecase.
void listUntrackedFolder(int root, std::string path, const IgnoreScope* scope, const IgnoreRules& rules,
                         std::vector<std::string>& found, bool ignoreCase = false);

/// Whether Git's listing passes over a name as the repository's own folder: ".git", in any case under
/// core.ignorecase (otherwise ".GIT" is an ordinary name, listed as untracked).
bool isGitName(std::string_view name, bool ignoreCase);

/// Whether the folder open as `folder` holds a Git repository of its own, as Git tells one: a ".git" folder with
/// HEAD, objects and refs, or a ".git" file naming such a folder.
bool holdsNestedRepository(int folder);

} // namespace quorvel::git::detail
