/*
 * Turns chosen status rows into decisions for the index. Rows of ordinary files and folders become
 * one action per path in `total`, while virtual rows inside a file become item decisions gathered
 * per file in `partial`. Folder rows with a listing are walked recursively, so both maps are
 * filled by the same calls at every depth. A separate walk over the same rows fills `rows`, which
 * takes no part in choosing the actions.
 */
#include "Quorvel/coordinator/StagingActions.hpp"

#include <algorithm>

#include "Quorvel/model/StatusItem.hpp"
#include "foundation/Precondition.hpp"

namespace quorvel {

void StagingActions::Partial::set(const DiffItem::Path& path, bool stage) {
    // A linear search keeps the vector in first-given order: setting A true, B true, then A false
    // leaves A false, B true.
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.path == path; });
    if (found != actions.end()) {
        found->stage = stage;
    } else {
        actions.push_back({path, stage});
    }
}

std::optional<bool> StagingActions::Partial::action(const DiffItem::Path& path) const {
    const auto found = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.path == path; });
    return found == actions.end() ? std::nullopt : std::optional(found->stage);
}

namespace {

using git::FileStatus;
using git::StatusArea;
using Action = git::Index::Action;

// Overwrites on purpose: a plain insert would keep the earlier action when a later row names the
// same path.
void put(std::unordered_map<RelativeFilePath, Action>& total, const RelativeFilePath& path, Action action) {
    total.insert_or_assign(path, action);
}

bool isListing(const StatusItem& item) {
    return item.entry().role == StatusEntry::Role::directory && item.content().asListing();
}

} // namespace

namespace {

// Flattens folders to their children and skips virtual rows. The children of a deleted folder are
// recorded too, although staging gives that folder a single removal.
void collectStagingRows(std::span<const std::shared_ptr<StatusItem>> items, std::vector<StatusEntry>& rows) {
    for (const auto& item : items) {
        const StatusEntry& entry = item->entry();
        if (!entry.view.asSystem()) {
            continue;
        }
        if (isListing(*item)) {
            collectStagingRows(*item->content().asListing(), rows);
        } else {
            rows.push_back(entry);
        }
    }
}

} // namespace

void StagingActions::collect(std::span<const std::shared_ptr<StatusItem>> items, bool unstage,
                             StagingActions& actions) {
    collect(items, unstage, actions.total, actions.partial);
    collectStagingRows(items, actions.rows);
}

void StagingActions::collect(std::span<const std::shared_ptr<StatusItem>> items, bool unstage,
                             std::unordered_map<RelativeFilePath, git::Index::Action>& total,
                             std::unordered_map<RelativeFilePath, Partial>& partial) {
    for (const auto& item : items) {
        const StatusEntry& entry = item->entry();
        if (const VirtualFile* virtualFile = entry.view.asVirtual()) {
            QUORVEL_PRECONDITION(item->content().asDiff() != nullptr, "listings for virtual files are unsupported");
            const RelativeFilePath& key = virtualFile->baseFilePath.handle(StatusArea::workingTree);
            // Several virtual rows of one file share a slot: the first supplies the status entry,
            // and later ones only add or replace item decisions.
            auto [slot, inserted] = partial.try_emplace(key, Partial{entry, {}});
            for (const auto& topLevelKey : virtualFile->keySet) {
                slot->second.set({DiffItem::PathComponent::key(topLevelKey)}, !unstage);
            }
            continue;
        }
        const git::StatusPath& path = *entry.view.asSystem();
        const RelativeFilePath& handle = path.handle(StatusArea::workingTree);
        const auto& status = entry.status;
        // This skip also guarantees that `y()` holds a value wherever it is dereferenced below.
        if (!unstage && !status.y()) {
            // Staged already, nothing in the working tree to take: as `git add -A`, the file is not read again (it
            // may lie where the user may not look).
            continue;
        }
        if (!unstage) {
            const FileStatus letter = *status.y();
            if (isListing(*item)) {
                if (letter == FileStatus::deleted) {
                    // One action on the folder's own path covers it, so its children are not
                    // visited.
                    put(total, handle, Action::remove(true));
                } else {
                    collect(*item->content().asListing(), false, total, partial);
                }
            } else if (status.y() && *status.y() == FileStatus::renamed) {
                // A rename needs two entries: with old.txt in the index and new.txt in the working
                // tree, old.txt is removed and new.txt added.
                put(total, path.handle(StatusArea::index), Action::remove(false));
                if (path.workingTree()) {
                    put(total, *path.workingTree(), Action::addBlob());
                }
            } else if (letter == FileStatus::deleted) {
                put(total, handle, Action::remove(false));
            } else {
                put(total, handle, Action::addBlob());
            }
        } else {
            // Unstaging has no early skip, so a row without a staged status still gets a reset.
            if (isListing(*item)) {
                collect(*item->content().asListing(), true, total, partial);
            } else if (status.x() && *status.x() == FileStatus::renamed) {
                // Both names are reset; resetting just one would leave the other half of the
                // rename staged.
                if (path.head()) {
                    put(total, *path.head(), Action::resetBlob());
                }
                put(total, path.handle(StatusArea::index), Action::resetBlob());
            } else {
                put(total, handle, Action::resetBlob());
            }
        }
    }
}

} // namespace quorvel
