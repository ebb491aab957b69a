#pragma once

// Private to git/: the Git settings the status pass follows, read from one snapshot of the configuration
// (git/detail/STATUS.md lists them, and those not followed).

#include <optional>

#include <git2.h>

namespace quorvel::git::detail {

struct StatusSettings {
    bool fileMode = true;
    bool symlinks = true;        ///< core.symlinks: false keeps a link entry whose file is a regular one a link
    bool filtered = false;       ///< attributes or the configuration may filter what is hashed
    bool sparseCheckout = false; ///< a skip-worktree file found present counts as an ordinary one
    bool hashUntracked = false;
    bool ignoreCase = false;   ///< core.ignorecase: a name the index holds in another case is no untracked file
    bool stagedRenames = true; ///< status.renames / diff.renames: staged additions and deletions paired
};

/// The settings of `repository`'s configuration; none when it cannot be read or a setting holds a value Git
/// refuses (the pass then declines). `hashUntracked` is the caller's.
std::optional<StatusSettings> readStatusSettings(git_repository* repository, bool hashUntracked);

} // namespace quorvel::git::detail
