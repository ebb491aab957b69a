#pragma once

// A tree query of the staging that follows what it looks for instead of visiting every change of the file, for the
// GUI thread, where a whole-tree walk of a large font costs a frame on every tick. It answers exactly what the
// whole-tree query of DiffItem answers.
//
//     auto handles = staging_walks::containedHandleItems(*root, selection, DeltaSide::target);

#include <memory>
#include <optional>
#include <vector>

#include "diff-tree/DiffItem.hpp"

namespace quorvel::staging_walks {

/// `root.containedHandleItems(items, exclusiveMoveSide)` for the root of a tree, found from the items up to the
/// root; falls back to the whole walk when an item's links up do not lead along the changed children.
std::vector<std::shared_ptr<DiffItem>> containedHandleItems(DiffItem& root, const DiffItem::ItemSet& items,
                                                            std::optional<DeltaSide> exclusiveMoveSide);

} // namespace quorvel::staging_walks
