#pragma once

// One segment of a breadcrumb row: an element of the selected item's path, or the text label that ends the row.
// A segment's identity survives updates of the row: an item segment is its item's identity, the terminal label
// is always the same one.

#include "Quorvel/ui-kit/breadcrumb/BreadcrumbDelegate.hpp"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

template <class Item> struct BreadcrumbSegment {
    using ItemID = typename BreadcrumbDelegate<Item>::ID;

    struct ItemCase {
        Item item;
        bool isTerminal = false;
    };
    struct TerminalLabel {
        std::optional<Item> base;
        QString label;
    };

    class ID {
    public:
        static ID item(ItemID id) { return ID(std::move(id)); }
        static ID terminalLabel() { return ID(std::nullopt); }
        bool isTerminalLabel() const { return !item_; }
        friend bool operator==(const ID&, const ID&) = default;
        std::size_t hash() const {
            std::size_t seed = std::hash<std::size_t>{}(item_ ? 0 : 1);
            if (item_) {
                seed ^= std::hash<ItemID>{}(*item_) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
            }
            return seed;
        }

    private:
        explicit ID(std::optional<ItemID> item) : item_(std::move(item)) {}
        std::optional<ItemID> item_;
    };

    struct IDHash {
        std::size_t operator()(const ID& id) const { return id.hash(); }
    };

    std::variant<ItemCase, TerminalLabel> value;

    static BreadcrumbSegment item(Item item, bool isTerminal) { return {ItemCase{std::move(item), isTerminal}}; }
    static BreadcrumbSegment terminalLabel(std::optional<Item> base, QString label) {
        return {TerminalLabel{std::move(base), std::move(label)}};
    }

    const ItemCase* asItem() const { return std::get_if<ItemCase>(&value); }
    const TerminalLabel* asTerminalLabel() const { return std::get_if<TerminalLabel>(&value); }

    ID id() const {
        if (const auto* segment = asItem()) {
            return ID::item(BreadcrumbDelegate<Item>::id(segment->item));
        }
        return ID::terminalLabel();
    }

    /// Set for the selected item's own segment without a label after it, and always for the label.
    bool isTerminal() const { return asItem() ? asItem()->isTerminal : true; }
    std::optional<QIcon> image(const BreadcrumbDelegate<Item>& delegate) const {
        return asItem() ? delegate.image(asItem()->item) : std::nullopt;
    }
    QString title(const BreadcrumbDelegate<Item>& delegate) const {
        return asItem() ? delegate.title(asItem()->item) : asTerminalLabel()->label;
    }

    /// What the segment's menu offers, and which entry it opens at: an item's listing at the item; the children
    /// of the label's base (the top level without base) at no entry.
    std::pair<std::vector<Item>, std::optional<ItemID>> listing(const BreadcrumbDelegate<Item>& delegate) const {
        if (const auto* segment = asItem()) {
            return {delegate.listing(segment->item), BreadcrumbDelegate<Item>::id(segment->item)};
        }
        return {delegate.children(asTerminalLabel()->base), std::nullopt};
    }

    /// The row for the selected item: its path, closed by the label when there is one; without label the
    /// elements with the selected item's identity are terminal.
    static std::vector<BreadcrumbSegment> row(const BreadcrumbDelegate<Item>& delegate, const Item& selected,
                                              const std::optional<QString>& terminalLabel) {
        const auto path = delegate.path(selected);
        const auto selectedId = BreadcrumbDelegate<Item>::id(selected);
        std::vector<BreadcrumbSegment> segments;
        segments.reserve(path.size() + 1);
        for (const auto& element : path) {
            const bool terminal = !terminalLabel && BreadcrumbDelegate<Item>::id(element) == selectedId;
            segments.push_back(item(element, terminal));
        }
        if (terminalLabel) {
            segments.push_back(BreadcrumbSegment::terminalLabel(
                path.empty() ? std::nullopt : std::optional(path.back()), *terminalLabel));
        }
        return segments;
    }
};

} // namespace quorvel
