/*
 * Works out what is staged by comparing the files of HEAD's tree with the entries of the index.
 * The tree is found from HEAD, flattened into a sorted list, and merged with the equally sorted
 * index in one pass that yields additions, deletions, modifications and type changes. Where
 * additions and deletions meet, libgit2's rename detection can then replace such a pair by a
 * single rename. libgit2 failures are cleared and answered with an empty optional or an unchanged
 * list, while a path that would leave the repository throws.
 */
#include "git/detail/StagedChanges.hpp"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "git/detail/DeltaSides.hpp"
#include "git/detail/IndexEntryRules.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"

namespace quorvel::git::detail {

namespace {

using StatusBits = StatusList::EntryFlags;
using DeltaStatus = Diff::Delta::Status;

StatusList::Entry stagedEntry(std::string_view path, std::uint32_t bits, DeltaStatus status, const OID& headID,
                              const OID& indexID, bool old, bool present) {
    // The view need not end in a NUL, which relativePath relies on, hence the copy. An unsafe path
    // throws here and so ends the whole comparison.
    const auto relative = relativePath(std::string(path).c_str());
    return StatusList::Entry{
        {bits},
        Diff::FileDelta{status, 0, DiffFile{headID, relative}, DiffFile{indexID, relative}, old, present},
        std::nullopt};
}

} // namespace

/// HEAD's tree: none inside when HEAD names a branch without commits; none at all when it cannot be read.
std::optional<std::optional<OID>> headTreeID(git_repository* repository) {
    git_oid head;
    const int code = git_reference_name_to_id(&head, repository, "HEAD");
    // Two levels of optional keep two cases apart: a branch without commits has an empty tree to
    // compare with, while any other failure means that nothing can be said about HEAD.
    if (code == GIT_ENOTFOUND || code == GIT_EUNBORNBRANCH) {
        git_error_clear();
        return std::optional<OID>();
    }
    git_commit* commit = nullptr;
    if (code != 0 || git_commit_lookup(&commit, repository, &head) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    // The id belongs to the commit object, so it is copied out before the commit is freed.
    const OID tree = makeOID(git_commit_tree_id(commit));
    git_commit_free(commit);
    return std::optional<OID>(tree);
}

/// Every file and submodule of the tree, in Git's order (which is the index's); none for an unreadable tree.
std::optional<std::vector<HeadEntry>> headFiles(git_repository* repository, const std::optional<OID>& treeID) {
    std::vector<HeadEntry> files;
    if (!treeID) {
        // An empty list, not a failure: before the first commit, the merge then finds no partner
        // for the index entries and reports them as added.
        return files;
    }
    git_tree* tree = nullptr;
    if (git_tree_lookup(&tree, repository, native(*treeID)) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_tree, decltype(&git_tree_free)> owned(tree, git_tree_free);
    const auto visit = [](const char* root, const git_tree_entry* entry, void* payload) -> int {
        auto& found = *static_cast<std::vector<HeadEntry>*>(payload);
        const auto mode = static_cast<std::uint32_t>(git_tree_entry_filemode(entry));
        if (mode == GIT_FILEMODE_TREE) {
            // The folder itself is not recorded, but 0 lets the walk go on into it; a positive
            // value would skip its contents.
            return 0;
        }
        if (mode != regularMode && mode != executableMode && mode != linkMode && mode != gitlinkMode) {
            return -1;
        }
        // The walk hands over the folder with its trailing slash, or an empty string at the top:
        // "src/" and "a.cpp" give "src/a.cpp", the form in which the index spells paths.
        found.push_back({std::string(root) + git_tree_entry_name(entry), makeOID(git_tree_entry_id(entry)), mode});
        return 0;
    };
    if (git_tree_walk(tree, GIT_TREEWALK_PRE, visit, &files) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return files;
}

/// The HEAD-to-index deltas, by path, as Git lists them with type changes: an entry only intended to be added is
/// not in the index for this side, and the paths libgit2 compares (`skipped`) are left out. `paired` says that
/// additions and deletions meet (renames to pair).
StagedEntries stagedChanges(const IndexFile& index, const std::vector<HeadEntry>& head,
                            const std::unordered_set<std::string_view>& skipped, bool& paired) {
    // A merge of two lists that must both be sorted by the bytes of their paths. With a and b in
    // HEAD, and b and c in the index, a is deleted, b is compared, and c is added once HEAD has
    // run out.
    StagedEntries staged;
    bool added = false;
    bool deleted = false;
    std::size_t h = 0;
    std::size_t i = 0;
    while (h < head.size() || i < index.entries.size()) {
        // Skipped paths are dropped from each side separately, one per round, before anything is
        // compared; otherwise a path left out on one side only would look added or deleted.
        if (h < head.size() && skipped.contains(head[h].path)) {
            ++h;
            continue;
        }
        if (i < index.entries.size() && skipped.contains(index.path(index.entries[i]))) {
            ++i;
            continue;
        }
        if (i < index.entries.size() && isIntentToAdd(index.entries[i])) {
            const auto path = index.path(index.entries[i]);
            if (h < head.size() && head[h].path == path) {
                // Out of the index, then intended again: deleted on this side, the index side named by the
                // entry's id, which the staging finds there.
                deleted = true;
                staged.emplace_back(path, stagedEntry(path, StatusBits::indexDeleted, DeltaStatus::deleted, head[h].oid,
                                                      index.entries[i].oid, true, false));
                ++h;
            }
            ++i;
            continue;
        }
        const auto decoded = i < index.entries.size() ? std::optional(index.entries[i]) : std::nullopt;
        const auto* entry = decoded ? &*decoded : nullptr;
        const auto indexPath = entry ? index.path(*entry) : std::string_view();
        // A list that has run out sorts after everything: without HEAD files the rest of the index
        // is added, without index entries the rest of HEAD is deleted. The loop condition rules
        // out both at once.
        const int order = h == head.size() ? 1 : !entry ? -1 : std::string_view(head[h].path).compare(indexPath);
        if (order < 0) {
            deleted = true;
            staged.emplace_back(head[h].path, stagedEntry(head[h].path, StatusBits::indexDeleted, DeltaStatus::deleted,
                                                          head[h].oid, OID(), true, false));
            ++h;
        } else if (order > 0) {
            added = true;
            staged.emplace_back(indexPath, stagedEntry(indexPath, StatusBits::indexNew, DeltaStatus::added, OID(),
                                                       entry->oid, false, true));
            ++i;
        } else {
            // Equal id and mode mean nothing is staged. A mode change alone is enough: a script
            // made executable keeps its id and is still reported as modified.
            if (head[h].oid != entry->oid || head[h].mode != entry->mode) {
                // A file, a link and a submodule are three types; an executable file is a file.
                const bool typeChanged = (head[h].mode & fileTypeMask) != (entry->mode & fileTypeMask);
                staged.emplace_back(indexPath,
                                    stagedEntry(indexPath,
                                                typeChanged ? StatusBits::indexTypeChanged : StatusBits::indexModified,
                                                typeChanged ? DeltaStatus::typeChange : DeltaStatus::modified,
                                                head[h].oid, entry->oid, true, true));
            }
            ++h;
            ++i;
        }
    }
    // Only a hint that a rename is possible, since no contents were compared; with additions alone
    // or deletions alone there is nothing to pair.
    paired = added && deleted;
    return staged;
}

/// libgit2's pairing of staged additions with deletions into renames, taken where it pairs an addition and a
/// deletion of `staged`; `staged` unchanged when libgit2 cannot read the index (a split or sparse one).
void pairStagedRenames(git_repository* repository, StagedEntries& staged, const IndexFile& index) {
    git_status_options options;
    if (git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION) != 0) {
        git_error_clear();
        return;
    }
    // Only HEAD and the index are compared, so the list has no working tree side.
    options.show = GIT_STATUS_SHOW_INDEX_ONLY;
    options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES | GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH |
                    GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX;
    git_status_list* list = nullptr;
    if (git_status_list_new(&list, repository, &options) != 0) {
        git_error_clear();
        return;
    }
    const std::unique_ptr<git_status_list, decltype(&git_status_list_free)> owned(list, git_status_list_free);
    // The keys are views of the paths in `staged`, so they hold only until its entries are moved
    // out below.
    std::unordered_map<std::string_view, std::size_t> byPath;
    for (std::size_t k = 0; k < staged.size(); ++k) {
        byPath.emplace(staged[k].first, k);
    }
    // A path only intended to be added is not staged, so a rename ending there is not taken over,
    // whatever libgit2 pairs.
    std::unordered_set<std::string_view> intended;
    for (const auto& entry : index.entries) {
        if (isIntentToAdd(entry)) {
            intended.insert(index.path(entry));
        }
    }
    std::vector<bool> dropped(staged.size(), false);
    StagedEntries renames;
    for (std::size_t k = 0; k < git_status_list_entrycount(list); ++k) {
        const git_status_entry* found = git_status_byindex(list, k);
        if (!found->head_to_index || (found->status & GIT_STATUS_INDEX_RENAMED) == 0) {
            continue;
        }
        const std::string_view from(found->head_to_index->old_file.path);
        const std::string_view to(found->head_to_index->new_file.path);
        const auto source = byPath.find(from);
        const auto target = byPath.find(to);
        // Both ends must be known here, the old path as deleted and the new one as added. A pair
        // that fails this is passed over, and its entries stay as they were.
        if (intended.contains(to) || source == byPath.end() || target == byPath.end() ||
            staged[source->second].second.x->status != DeltaStatus::deleted ||
            staged[target->second].second.x->status != DeltaStatus::added) {
            continue;
        }
        // Marked rather than erased, because erasing would shift the positions that `byPath`
        // holds.
        dropped[source->second] = true;
        dropped[target->second] = true;
        auto x = fileDelta(*found->head_to_index, {});
        // The new path is copied, as `to` points into the status list, which is freed on return.
        // The mask keeps the index-side bits, so a file renamed and edited stays both renamed and
        // modified.
        renames.emplace_back(std::string(to), StatusList::Entry{{static_cast<std::uint32_t>(found->status) &
                                                                 (StatusBits::indexRenamed | StatusBits::indexModified |
                                                                  StatusBits::indexTypeChanged)},
                                                                std::move(x),
                                                                std::nullopt});
    }
    StagedEntries result;
    for (std::size_t k = 0; k < staged.size(); ++k) {
        if (!dropped[k]) {
            result.push_back(std::move(staged[k]));
        }
    }
    for (auto& rename : renames) {
        result.push_back(std::move(rename));
    }
    // The renames were appended at the end, so path order has to be restored. A deleted old.txt
    // and an added new.txt thus end as one entry, sorted under new.txt.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    staged = std::move(result);
}

} // namespace quorvel::git::detail
