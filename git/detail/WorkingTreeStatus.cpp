#include "git/detail/WorkingTreeStatus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "git/Error.hpp"
#include "git/detail/Descriptor.hpp"
#include "git/detail/IgnoreRules.hpp"
#include "git/detail/IndexComparison.hpp"
#include "git/detail/IndexEntryRules.hpp"
#include "git/detail/IndexFile.hpp"
#include "git/detail/IndexStamp.hpp"
#include "git/detail/ParallelTasks.hpp"
#include "git/detail/Paths.hpp"
#include "git/detail/StagedChanges.hpp"
#include "git/detail/StagedRenames.hpp"
#include "git/detail/StatusFolders.hpp"
#include "git/detail/StatusSettings.hpp"
#include "git/detail/UntrackedListing.hpp"
#include "git/detail/WholeIndex.hpp"

namespace quorvel::git::detail {

namespace {

using StatusBits = StatusList::EntryFlags;
using DeltaStatus = Diff::Delta::Status;

constexpr std::size_t entriesPerTask = 512;

/// One status pass over an index: the folder table, the index's side and the listing, run together, and their
/// rows joined with the staged ones.
class Scan {
public:
    Scan(git_repository* repository, WorkingTreeHashes& hashes, const IndexFile& index, std::string root,
         const struct stat& indexStat, const StatusSettings& settings, const IgnoreRules& rules,
         IndexCache* indexCache = nullptr)
        : index_(index), root_(std::move(root)), settings_(settings), table_(index, root_),
          comparison_(repository, hashes, index, root_, indexStat, settings_, table_, failed_),
          listing_(repository, index, table_, settings_, rules, indexCache, failed_) {}

    /// Compares the working tree with the index; false when the entries are left to libgit2.
    bool compare() {
        if (!table_.build() || !table_.openAll()) {
            return false;
        }
        auto& folders = table_.folders();
        auto& states = comparison_.states();
        states.assign(index_.entries.size(), EntryState::clean);
        const auto chunks = (index_.entries.size() + entriesPerTask - 1) / entriesPerTask;
        changedStats_.resize(chunks);
        // Folders first: one large folder is one long task, which must not start last.
        runParallel(folders.size() + chunks, index_.entries.size(), failed_, [&](std::size_t task) {
            if (task < folders.size()) {
                listing_.listFolder(folders[task]);
            } else {
                const auto chunk = task - folders.size();
                comparison_.compareEntries(chunk * entriesPerTask,
                                           std::min(index_.entries.size(), (chunk + 1) * entriesPerTask),
                                           changedStats_[chunk]);
            }
        });
        if (failed_ || !listing_.collectUntracked()) {
            return false;
        }
        if (settings_.ignoreCase) {
            std::erase_if(listing_.files(), [this](const std::string& path) { return listing_.tracked(path, false); });
        }

        auto& hashed = hashed_;
        std::vector<std::uint32_t> deleted;
        for (std::uint32_t i = 0; i < states.size(); ++i) {
            if (states[i] == EntryState::deleted) {
                deleted.push_back(i);
            }
        }
        for (auto& chunk : changedStats_) {
            std::move(chunk.begin(), chunk.end(), std::back_inserter(hashed));
        }
        const auto tracked = hashed.size();
        for (auto& path : listing_.files()) {
            hashed.push_back({std::move(path), std::nullopt, std::nullopt, {}, 0});
        }
        if (!comparison_.hashAll(hashed, settings_.hashUntracked ? hashed.size() : tracked)) {
            return false;
        }

        auto& entries = found_;
        entries.reserve(deleted.size() + hashed.size());
        const auto delta = [](DeltaStatus status, OID indexID, std::string_view path, OID workingID, bool old,
                              bool present) {
            auto relative = relativePath(std::string(path).c_str());
            return Diff::FileDelta{status, 0, DiffFile{indexID, relative}, DiffFile{workingID, relative}, old, present};
        };
        for (const auto i : deleted) {
            const auto& entry = index_.entries[i];
            entries.emplace_back(index_.path(entry), StatusList::Entry{{StatusBits::workingTreeDeleted},
                                                                       std::nullopt,
                                                                       delta(DeltaStatus::deleted, entry.oid,
                                                                             index_.path(entry), OID(), true, false)});
        }
        for (const auto& item : hashed) {
            if (!item.entry) {
                // A nested repository ("sm/") joins the staged deletion of a submodule of its name.
                const auto key = std::string_view(item.path).substr(0, item.path.size() - item.path.ends_with('/'));
                entries.emplace_back(key, StatusList::Entry{{StatusBits::workingTreeNew},
                                                            std::nullopt,
                                                            delta(DeltaStatus::untracked, OID(), item.path,
                                                                  item.oid.value_or(OID()), false, true)});
                continue;
            }
            const auto& entry = index_.entries[*item.entry];
            if (states[*item.entry] == EntryState::intended) {
                // New in the working tree alone: the index holds the name with the empty blob's id.
                entries.emplace_back(item.path, StatusList::Entry{{StatusBits::workingTreeNew},
                                                                  std::nullopt,
                                                                  delta(DeltaStatus::added, entry.oid, item.path,
                                                                        item.oid.value_or(OID()), false, true)});
                continue;
            }
            // As Git's ce_mode_from_stat: without links, a regular file stands for the link entry.
            const bool linkAsFile = !settings_.symlinks && entry.mode == linkMode && item.mode != linkMode &&
                                    item.info && S_ISREG(item.info->st_mode);
            const auto itemMode = linkAsFile ? linkMode : item.mode;
            const bool typeChanged = (entry.mode == linkMode) != (itemMode == linkMode);
            const auto mode = settings_.fileMode || typeChanged ? itemMode : entry.mode;
            // As Git, a size other than the index's is a change without a look at the content (which a filter
            // may still turn into the same blob); a zero size in the index says nothing (a racy entry's).
            const bool resized =
                entry.size != 0 && item.info && static_cast<std::uint32_t>(item.info->st_size) != entry.size;
            if (!typeChanged && !resized && item.oid == entry.oid && mode == entry.mode) {
                continue; // only its stat data or its time stamp differed
            }
            entries.emplace_back(
                item.path,
                StatusList::Entry{{typeChanged ? StatusBits::workingTreeTypeChanged : StatusBits::workingTreeModified},
                                  std::nullopt,
                                  delta(typeChanged ? DeltaStatus::typeChange : DeltaStatus::modified, entry.oid,
                                        item.path, item.oid.value_or(OID()), true, true)});
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return true;
    }

    /// The entries compare() found, each file's staged delta (`staged`, sorted by path) joined with its
    /// working-tree one.
    WorkingTreeStatus result(StagedEntries staged) {
        WorkingTreeStatus result;
        result.libgit2Paths = std::move(table_.libgit2Paths());
        result.entries.reserve(found_.size() + staged.size());
        auto next = staged.begin();
        for (auto& [path, entry] : found_) {
            for (; next != staged.end() && next->first < path; ++next) {
                result.entries.push_back(std::move(next->second));
            }
            if (next != staged.end() && next->first == path) {
                entry.status.rawValue |= next->second.status.rawValue;
                entry.x = std::move(next->second.x);
                ++next;
            }
            result.entries.push_back(std::move(entry));
        }
        for (; next != staged.end(); ++next) {
            result.entries.push_back(std::move(next->second));
        }
        return result;
    }

private:
    using Hashed = IndexComparison::Hashed;

    const IndexFile& index_;
    const std::string root_;
    const StatusSettings settings_;
    std::atomic<bool> failed_{false};
    StatusFolders table_;
    IndexComparison comparison_;
    UntrackedListing listing_;
    std::vector<std::vector<Hashed>> changedStats_; ///< per task, the entries it found changed
    std::vector<Hashed> hashed_;
    std::vector<std::pair<std::string_view, StatusList::Entry>> found_; ///< by path, paths in the index or hashed_
};

/// One pass over the index file as it is now; none when it is left to libgit2, or the index changed meanwhile
/// (`changed`).
std::optional<WorkingTreeStatus> statusOnce(git_repository* repository, WorkingTreeHashes& hashes,
                                            const WorkingTreeStatusOptions& options, const StatusSettings& settings,
                                            const IgnoreRules& rules, bool& changed) {
    const std::string indexPath = std::string(git_repository_path(repository)) + "index";
    const Descriptor indexFile(open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat indexStat {};
    // No index file (a new repository, or one whose index was removed): Git reads an empty index. The caller keeps
    // no cache of it.
    const bool noIndex = indexFile.get() < 0 && errno == ENOENT && !options.indexCache;
    if (!noIndex && (indexFile.get() < 0 || fstat(indexFile.get(), &indexStat) != 0 || !S_ISREG(indexStat.st_mode))) {
        return std::nullopt;
    }
    auto index = options.indexCache ? options.indexCache->find(indexFile.get(), indexStat) : nullptr;
    if (noIndex) {
        index = std::make_shared<const IndexFile>();
    } else if (!index) {
        auto read = readIndexFile(indexFile.get(), indexStat);
        const auto bytes = read ? std::make_shared<const IndexBytes>(*std::move(read)) : nullptr;
        auto parsed = bytes ? IndexFile::parse(bytes) : std::nullopt;
        if (!parsed || parsed->hasRequiredExtension) {
            return std::nullopt;
        }
        // A split or sparse index is put together from other files each time.
        const bool whole = !parsed->link && !parsed->sparseDirectories;
        auto joined = wholeIndex(repository, std::move(*parsed));
        if (!joined) {
            return std::nullopt;
        }
        index = std::make_shared<const IndexFile>(std::move(*joined));
        if (whole && options.indexCache) {
            options.indexCache->remember(indexStat, view(*bytes), index);
        }
    }
    const auto headTree = headTreeID(repository);
    if (!headTree) {
        return std::nullopt;
    }
    // Whether the index writes HEAD's tree, which spares comparing HEAD entry by entry. The index's folders are
    // hashed on a thread of their own, from before the scan's folder table is built, once per index file.
    auto written = options.indexCache ? options.indexCache->writtenTree(*index) : std::nullopt;
    std::future<std::optional<OID>> computing;
    if (*headTree && !written) {
        try {
            computing = std::async(std::launch::async, [&index] { return index->writtenTree(); });
        } catch (const std::system_error&) {
            written = index->writtenTree(); // no thread to spare: on this one
        }
    }
    Scan scan(repository, hashes, *index, git_repository_workdir(repository), indexStat, settings, rules,
              options.indexCache);
    try {
        if (!scan.compare()) {
            return std::nullopt;
        }
    } catch (const Error& error) {
        if (error.as<Error::DamagedRepository>()) {
            throw; // an ignore file libgit2 would block on or read whole
        }
        return std::nullopt; // a name libgit2 would refuse: its status says so in its own words
    }
    if (computing.valid()) {
        written = computing.get();
    }
    if (written && options.indexCache) {
        options.indexCache->rememberWrittenTree(*index, *written);
    }
    StagedEntries staged;
    if (!*headTree || !written || !*written || **headTree != **written) {
        // The entries write another tree than HEAD's (or none): HEAD is compared entry by entry. Conflicted paths
        // and submodules are libgit2's on both sides.
        std::unordered_set<std::string_view> libgit2Paths;
        for (const auto& entry : index->entries) {
            if (answeredByLibgit2(entry)) {
                libgit2Paths.insert(index->path(entry));
            }
        }
        const auto head = headFiles(repository, *headTree);
        if (!head) {
            return std::nullopt;
        }
        bool paired = false;
        staged = stagedChanges(*index, *head, libgit2Paths, paired);
        if (paired && settings.stagedRenames && pairIdenticalRenames(staged)) {
            pairStagedRenames(repository, staged, *index);
        }
    }
    std::optional<WorkingTreeStatus> entries = scan.result(std::move(staged));
    // The index file as it is now, checksum and all: a new one may take the old one's inode and times.
    const Descriptor now(open(indexPath.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat after {};
    const bool gone = now.get() < 0 || fstat(now.get(), &after) != 0;
    if (entries && (gone != noIndex ||
                    (!noIndex && !(IndexStamp::of(now.get(), after) == IndexStamp::of(indexFile.get(), indexStat))))) {
        changed = true;
        return std::nullopt;
    }
    return entries;
}

} // namespace
std::optional<WorkingTreeStatus> workingTreeStatus(git_repository* repository, WorkingTreeHashes& hashes,
                                                   const WorkingTreeStatusOptions& options) {
    if (!git_repository_workdir(repository)) {
        return std::nullopt;
    }
    const auto read = readStatusSettings(repository, options.hashUntracked);
    if (!read) {
        return std::nullopt;
    }
    const auto& settings = *read;
    const auto rules = IgnoreRules::load(repository, options.internalIgnoreRules);
    // Another program writing the index meanwhile is read again, a few times, before libgit2 takes over.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool changed = false;
        auto once = options;
        struct stat indexInfo {};
        if (lstat((std::string(git_repository_path(repository)) + "index").c_str(), &indexInfo) != 0 &&
            errno == ENOENT) {
            once.indexCache = nullptr; // nothing to keep of an index that is not there
        }
        auto entries = statusOnce(repository, hashes, once, settings, rules, changed);
        if (!changed) {
            return entries;
        }
    }
    return std::nullopt;
}

} // namespace quorvel::git::detail
