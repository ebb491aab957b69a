#pragma once

// Private to git/: the working tree's side of the status pass that the index does not name: each tracked folder
// listed for the names the index does not hold (or those of the last status, when the folder has not changed),
// judged by Git's ignore rules parents first, and untracked folders walked below them.

#include <atomic>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <git2.h>

#include "git/detail/IgnoreRules.hpp"
#include "git/detail/IndexCache.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/StatusFolders.hpp"
#include "git/detail/StatusSettings.hpp"

namespace quorvel::git::detail {

/// The untracked files of one status pass.
class UntrackedListing {
public:
    UntrackedListing(git_repository* repository, const IndexFile& index, StatusFolders& folders,
                     const StatusSettings& settings, const IgnoreRules& rules, IndexCache* indexCache,
                     std::atomic<bool>& failed)
        : repository_(repository), index_(index), folders_(folders.folders()), attributes_(folders.attributes()),
          settings_(settings), rules_(rules), indexCache_(indexCache), failed_(failed) {}

    /// The names in a folder that the index does not hold as they are on disk; those of the last status when the
    /// folder has not changed since.
    void listFolder(StatusFolder& folder);

    /// The untracked files to list: not ignored, in tracked folders or below untracked ones. The folders are
    /// judged parents first, each by the ignore files of the folders above it, as Git judges them.
    bool collectUntracked();

    /// Whether the index holds the file, or a file below the folder, in another case of its letters, which Git
    /// under core.ignorecase takes for the same (a folder it then lists without asking the ignore rules).
    bool tracked(std::string_view path, bool isFolder);

    /// The untracked files collectUntracked() found.
    std::vector<std::string>& files() { return untrackedFiles_; }

private:
    /// The text of the folder's ignore file that a sparse checkout left out of the working tree, which Git reads
    /// from the index; none when the index holds no such file or it is not left out.
    std::optional<std::string> ignoreFileOutsideTheCheckout(const StatusFolder& folder) const;

    git_repository* repository_;
    const IndexFile& index_;
    std::deque<StatusFolder>& folders_;
    std::atomic<bool>& attributes_;
    const StatusSettings& settings_;
    const IgnoreRules& rules_;
    IndexCache* indexCache_;
    std::atomic<bool>& failed_;
    std::vector<std::string> untrackedFiles_;
    std::deque<IgnorePatterns> patterns_;
    std::deque<IgnoreScope> scopes_;
    std::unordered_set<std::string> foldedFiles_;
    std::unordered_set<std::string> foldedFolders_;
};

} // namespace quorvel::git::detail
