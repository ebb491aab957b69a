/*
 * Takes tests from short property list texts to a finished item tree and back to text. A source
 * and a target text are decoded, diffed and made into items; paths built from keys and indexes
 * then find single items to stage, and the tree is written in one of its representations. Single
 * string items can also be made by hand, without a diff. The helpers keep no state between calls,
 * so each tree can be staged on its own.
 */
#pragma once

// Small builders for diff item tree tests: parse two texts, diff them, build the tree; make paths and items.

#include <string>
#include <string_view>
#include <vector>

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DataDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/DiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"

namespace quorvel::testing {

using Index = PropertyList::Diff::PathComponent::Index;
using Path = DiffItem::Path;
using Status = DiffItem::Status;
using Rep = DiffItem::CodingRepresentation;

// Uses the empty diff context, so arrays get no special handlers. Tests that need the font's
// handlers call compute themselves.
inline PropertyList::Diff diffOf(std::string_view source, std::string_view target) {
    return PropertyList::Diff::compute(
        Delta<PropertyList>::transition(PropertyList::decode(source), PropertyList::decode(target)),
        *PropertyList::Diff::Context::empty());
}

// The context shapes the items, for example by wrapping them, but has no influence on the diff
// below them.
inline std::shared_ptr<DiffItem> treeOf(std::string_view source, std::string_view target,
                                        const DiffItem::Context& context = DiffItem::Context::empty()) {
    return DiffItem::create(diffOf(source, target), context);
}

inline std::string write(const DiffItem& item, Rep representation) {
    return item.openStepPropertyList(representation);
}

inline PropertyList::Diff::PathComponent key(std::string_view text) {
    return PropertyList::Diff::PathComponent(text);
}
// For an element present in both versions; sourceIndex and targetIndex below name a position in
// one version alone, as for a removed or an inserted element.
inline PropertyList::Diff::PathComponent shared(std::int64_t source, std::int64_t target) {
    return Index::shared(source, target);
}
inline PropertyList::Diff::PathComponent sourceIndex(std::int64_t position) {
    return Index::source(position);
}
inline PropertyList::Diff::PathComponent targetIndex(std::int64_t position) {
    return Index::target(position);
}

/// The item at a path, which must exist and be single.
inline std::shared_ptr<DiffItem> at(const std::shared_ptr<DiffItem>& root, const Path& path) {
    return root->nonReplacementItem(std::span<const PropertyList::Diff::PathComponent>(path));
}

/// A string item with the same unquoted options on both sides.
inline std::shared_ptr<StringDiffItem> stringItem(Status status, Path path, std::string_view source,
                                                  std::string_view target) {
    // With equal options the two sides can differ in their text alone. The status is taken as
    // given and not checked against the texts.
    const auto options = PropertyList::StringOptions::unquoted;
    return StringDiffItem::make(status, ItemPath(path), ByteString(source), ByteString(target),
                                Delta<PropertyList::StringOptions>::transition(options, options));
}

/// The items a walk along the changed children meets, the root first, depth first.
inline std::vector<std::shared_ptr<DiffItem>> walkedItems(const std::shared_ptr<DiffItem>& root) {
    std::vector<std::shared_ptr<DiffItem>> items;
    // The lambda receives itself as an argument because it cannot call itself by name. Adding the
    // item before its children puts parents first.
    auto visit = [&](auto& self, const std::shared_ptr<DiffItem>& item) -> void {
        items.push_back(item);
        for (const auto& child : item->changedChildItems()) {
            self(self, child);
        }
    };
    visit(visit, root);
    return items;
}

inline char stagingSymbol(const DiffItem& item) {
    switch (item.stagingState()) {
    case DiffItem::StagingState::staged:
        return 'X';
    case DiffItem::StagingState::mixed:
        return '/';
    case DiffItem::StagingState::unstaged:
        return ' ';
    }
    // Reached only for a value outside the enumeration, as the cases above return.
    return '?';
}

} // namespace quorvel::testing
