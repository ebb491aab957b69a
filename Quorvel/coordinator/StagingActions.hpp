#pragma once

// Staging decisions on their way from the working copy to the index: whole-file index actions by path, and for
// property-list files staged item by item, the item paths to stage (true) or unstage (false).

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "Quorvel/model/StatusEntry.hpp"
#include "diff-tree/DiffItem.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/Index.hpp"

namespace quorvel {

class StatusItem;

struct StagingActions {
    struct Partial {
        StatusEntry statusEntry;
        /// One action per path, in the order the paths were first given.
        std::vector<DiffItem::StagingAction> actions;

        /// Sets the decision for a path, replacing an earlier one.
        void set(const DiffItem::Path& path, bool stage);
        /// The decision for a path; none when there is none.
        std::optional<bool> action(const DiffItem::Path& path) const;
    };

    std::unordered_map<RelativeFilePath, git::Index::Action> total;
    std::unordered_map<RelativeFilePath, Partial> partial;
    /// The file rows the whole-file actions come from: a write is refused when the index or HEAD no longer holds
    /// what one of them was built from.
    std::vector<StatusEntry> rows;

    bool isEmpty() const { return total.empty() && partial.empty(); }

    /// Adds the decisions for the rows (main thread): stage, or unstage when `unstage` is true. A later row
    /// replaces an earlier decision for the same path. Folder rows with a listing stand for their children.
    static void collect(std::span<const std::shared_ptr<StatusItem>> items, bool unstage,
                        std::unordered_map<RelativeFilePath, git::Index::Action>& total,
                        std::unordered_map<RelativeFilePath, Partial>& partial);
    /// The same, keeping the file rows in `rows`.
    static void collect(std::span<const std::shared_ptr<StatusItem>> items, bool unstage, StagingActions& actions);
};

} // namespace quorvel
