#pragma once

// What the structural diff outline lists at its top level: the children of one item, a subset of a dictionary
// item's elements, or nothing. The visual diff page derives it from its root item; the outline shows it.

#include "Quorvel/model/OutlineDiff.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"

#include <memory>
#include <unordered_set>
#include <variant>

namespace quorvel {

struct TopDiffItems {
    /// The outline's top level is this item's children (a string or data item is one row itself).
    struct Transparent {
        std::shared_ptr<DiffItem> item;
    };
    /// The outline's top level is exactly these elements of the parent dictionary.
    struct Subset {
        std::unordered_set<std::shared_ptr<DiffItem>> items;
        std::shared_ptr<DictionaryDiffItem> parent;
    };
    struct Empty {};

    std::variant<Empty, Transparent, Subset> value;

    static TopDiffItems empty() { return {Empty{}}; }
    static TopDiffItems transparent(std::shared_ptr<DiffItem> item) { return {Transparent{std::move(item)}}; }

    /// The top items of a root under an environment: the root's children without a virtual file; with one, the
    /// elements of the virtual file's keys (only changed or moved ones unless it has exactly one key).
    static TopDiffItems of(const std::shared_ptr<DiffItem>& root, const OutlineDiff::Environment& environment);

    /// The items as a set: the one item, the subset, or none.
    std::unordered_set<std::shared_ptr<DiffItem>> itemSet() const;

    const Transparent* asTransparent() const { return std::get_if<Transparent>(&value); }
    const Subset* asSubset() const { return std::get_if<Subset>(&value); }
    bool isEmpty() const { return std::holds_alternative<Empty>(value); }
};

} // namespace quorvel
