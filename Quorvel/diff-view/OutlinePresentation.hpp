#pragma once

// What the structural diff view is given to show: the outline diff's environment, the staging context when the
// diff can be staged, and which items of the tree are the top-level rows.

#include <memory>
#include <optional>
#include <vector>

#include "Quorvel/model/DisplayDiff.hpp"
#include "Quorvel/model/OutlineDiff.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"

namespace quorvel {

class GitCoordinator;

/// The top-level rows of the outline: the rows of one item (which is itself no row, except a single string or
/// data value), a subset of a dictionary's entries, or nothing.
struct OutlineTopItems {
    enum class Kind : std::uint8_t { transparent, subset, empty };
    Kind kind = Kind::empty;
    std::shared_ptr<DiffItem> item;                // transparent
    std::vector<std::shared_ptr<DiffItem>> subset; // subset, any order
    std::shared_ptr<DictionaryDiffItem> parent;    // subset

    static OutlineTopItems transparent(std::shared_ptr<DiffItem> item) {
        return {Kind::transparent, std::move(item), {}, {}};
    }
    static OutlineTopItems makeSubset(std::vector<std::shared_ptr<DiffItem>> items,
                                      std::shared_ptr<DictionaryDiffItem> parent) {
        return {Kind::subset, nullptr, std::move(items), std::move(parent)};
    }
    static OutlineTopItems empty() { return {}; }

    /// The items whose statuses make the status of what is shown: the one item, or the subset.
    std::vector<std::shared_ptr<DiffItem>> items() const;
};

/// Staging is possible: the file's display-diff info and the coordinator that writes the index.
struct StagingContext {
    DisplayDiff::Info info;
    std::shared_ptr<GitCoordinator> coordinator;
};

struct OutlinePresentation {
    OutlineDiff::Environment environment;
    std::optional<StagingContext> staging;
};

} // namespace quorvel
