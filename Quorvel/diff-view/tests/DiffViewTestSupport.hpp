#pragma once

// Test support: diffs of small property lists and of fixture fonts, built as the coordinator builds them.

#include <string_view>

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "diff-tree/DiffItem.hpp"
#include "diff-tree/TransformedDiffItem.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyList.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel::testing {

inline PropertyList parse(std::string_view text) {
    return PropertyList::decode(text);
}

/// The tree of two property-list texts, compared with the font's array handlers and built with `transformers`.
inline std::shared_ptr<DiffItem> fontTree(std::string_view source, std::string_view target,
                                          const ItemTransformers::Table& transformers = ItemTransformers::font(),
                                          DiffUserInfo userInfo = {}) {
    PropertyList::Diff::Context context(ArrayDiffHandlers::font());
    const auto diff =
        PropertyList::Diff::compute(Delta<PropertyList>::transition(parse(source), parse(target)), context);
    return DiffItem::create(diff, DiffItem::Context(transformers, true, std::move(userInfo)));
}

inline std::shared_ptr<DiffItem> glyphTree(std::string_view source, std::string_view target,
                                           DiffUserInfo userInfo = {}) {
    PropertyList::Diff::Context context(ArrayDiffHandlers::glyph());
    const auto diff =
        PropertyList::Diff::compute(Delta<PropertyList>::transition(parse(source), parse(target)), context);
    return DiffItem::create(diff, DiffItem::Context(ItemTransformers::glyph(), true, std::move(userInfo)));
}

/// Components of a path written with "/" for table lookups ("*" never occurs; numbers are shared positions).
inline std::vector<DiffItem::PathComponent> path(std::string_view text) {
    std::vector<DiffItem::PathComponent> components;
    if (text.empty()) {
        return components;
    }
    std::size_t start = 0;
    while (true) {
        auto slash = text.find('/', start);
        auto part = text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            components.emplace_back(DiffItem::PathComponent::Index::shared(std::stoll(std::string(part))));
        } else {
            components.emplace_back(ByteString(part));
        }
        if (slash == std::string_view::npos) {
            return components;
        }
        start = slash + 1;
    }
}

/// The item shown at a path written with "/" (the wrapper a transformer put around it); null when there is none.
inline std::shared_ptr<DiffItem> itemAt(const std::shared_ptr<DiffItem>& root, std::string_view at) {
    const auto components = path(at);
    auto item = root->nonReplacementItem(std::span<const DiffItem::PathComponent>(components));
    while (item) {
        auto wrapper = std::dynamic_pointer_cast<TransformedDiffItem>(item->parent());
        if (!wrapper || wrapper->rawValue() != item) {
            break;
        }
        item = wrapper;
    }
    return item;
}

} // namespace quorvel::testing
