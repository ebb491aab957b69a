#pragma once

// Test support: diffs of small property lists and of fixture fonts, built as the coordinator builds them.

#include <string_view>

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "diff-tree/DiffItem.hpp"
#include "diff-tree/TransformedDiffItem.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "plist/PropertyList.hpp"
#include "plist/PropertyListDiff.hpp"
#include "testing/SmallFont.hpp"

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

/// The small font with other widths for A and acute, so that both glyphs are changed rows.
inline std::string smallFontWithOtherWidths() {
    std::string text = host::fixtures::smallFontText;
    for (const std::string width : {"width = 500;", "width = 100;"}) {
        text.replace(text.find(width), width.size(), "width = 510;");
    }
    return text;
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

/// The tree of two plain property-list texts (no schema, no array handlers).
inline std::shared_ptr<DiffItem> plainTree(std::string_view before, std::string_view after) {
    PropertyList::Diff::Context context(PropertyList::Diff::Context::ArrayDiffHandlers{});
    const auto diff =
        PropertyList::Diff::compute(Delta<PropertyList>::transition(parse(before), parse(after)), context);
    return DiffItem::create(diff);
}

/// A presentation of a font file without staging, with `mappings` as its schema.
inline std::shared_ptr<const OutlinePresentation>
presentation(std::shared_ptr<const DiffItemMappings> mappings = nullptr) {
    return std::make_shared<OutlinePresentation>(
        OutlinePresentation{OutlineDiff::Environment{DiffBaseLocation::font(), nullptr, std::nullopt, std::nullopt,
                                                     DiffItem::Context::empty(), std::move(mappings)},
                            std::nullopt, std::nullopt});
}

/// A diff view controller of 800 × 600 showing a tree, with its rows found and selected by path.
struct ShownController {
    std::shared_ptr<DiffItem> root;
    DiffOutlineViewController controller;
    explicit ShownController(std::shared_ptr<DiffItem> tree) : root(std::move(tree)) {
        controller.resize(800, 600);
        controller.present(presentation(), root, TopDiffItems::transparent(root));
    }
    QModelIndex row(const char* path) {
        const auto item = itemAt(root, path);
        return item ? controller.model()->indexOf(*item) : QModelIndex();
    }
    void select(std::initializer_list<const char*> paths) {
        auto* selection = controller.outlineView()->selectionModel();
        selection->clearSelection();
        for (const char* path : paths) {
            selection->select(row(path), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
};

} // namespace quorvel::testing
