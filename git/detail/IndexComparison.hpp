#pragma once

// Private to git/: the index's side of the status pass: each entry's stat data compared with its file's, as Git's
// preload-index does, on several threads; what differs, or changed within the index file's time stamp (racily
// clean), hashed in blocks, or through libgit2's filters when any may apply.

#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <git2.h>

#include "git/OID.hpp"
#include "git/detail/AttributeView.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/StatusFolders.hpp"
#include "git/detail/StatusSettings.hpp"
#include "git/detail/WorkingTreeHashes.hpp"

namespace quorvel::git::detail {

/// What the comparison found of an index entry.
enum class EntryState : std::uint8_t { clean, changed, deleted, intended };

/// The index entries compared with the working tree.
class IndexComparison {
public:
    /// A file to hash: an entry's found changed, or an untracked one.
    struct Hashed {
        std::string path;
        std::optional<std::uint32_t> entry;
        std::optional<struct stat> info;
        std::optional<OID> oid; ///< none until hashed (a changed entry, by the task that found it, if unfiltered)
        std::uint32_t mode = 0;
        bool unreadable = false; ///< its permissions deny reading it: changed, with no id, as Git takes it
    };

    IndexComparison(git_repository* repository, WorkingTreeHashes& hashes, const IndexFile& index,
                    const std::string& root, const struct stat& indexStat, const StatusSettings& settings,
                    StatusFolders& folders, std::atomic<bool>& failed)
        : repository_(repository), hashes_(hashes), index_(index), root_(root), indexStat_(indexStat),
          settings_(settings), folders_(folders.folders()), entryFolder_(folders.entryFolder()),
          attributes_(folders.attributes()), failed_(failed) {}

    /// Git's stat comparison (ie_match_stat), kept strict: anything that differs, and any file changed in the
    /// second of the index file's own time or later (racily clean), is hashed. Entries marked assume-unchanged,
    /// and skip-worktree ones (unless a sparse checkout finds their file present), are not looked at.
    void compareEntries(std::size_t begin, std::size_t end, std::vector<Hashed>& changed);

    /// Hashes the first `count` items: on several threads in blocks, or through libgit2's filters on this thread
    /// when attributes or the configuration may filter them.
    bool hashAll(std::vector<Hashed>& hashed, std::size_t count);

    /// Per index entry, what compareEntries() found.
    std::vector<EntryState>& states() { return states_; }

private:
    /// The index's own attributes files (stage 0).
    std::vector<StagedAttributesFile> stagedAttributes() const;

    /// The id Git would store for the file at `path` without filters, read in blocks from `name` in the folder
    /// `folder` (or AT_FDCWD); none when it cannot be read.
    std::optional<OID> hash(const std::string& path, const struct stat& info, int folder, const char* name);

    git_repository* repository_;
    WorkingTreeHashes& hashes_;
    const IndexFile& index_;
    const std::string& root_;
    const struct stat indexStat_;
    const StatusSettings& settings_;
    std::deque<StatusFolder>& folders_;
    const PerFile<std::uint32_t>& entryFolder_;
    std::atomic<bool>& attributes_;
    std::atomic<bool>& failed_;
    std::vector<EntryState> states_;
};

} // namespace quorvel::git::detail
