#pragma once

// A property-list array in a diff item tree: one child per element of the array difference (a moved element
// twice, once per half), the positions of the changed children, the writer, and the display listings of the
// structural diff view (all, changed, changed and sorted, changed with context folded into unchanged runs).

#include "diff-tree/DiffItem.hpp"

#include <atomic>
#include <mutex>

namespace quorvel {

class ArrayDiffItem final : public DiffItem {
    struct Token {};

public:
    using Options = PropertyList::ArrayOptions;
    using Index = PathComponent::Index;
    using Items = std::vector<std::shared_ptr<DiffItem>>;

    /// Whether the first item orders before the second, given the user info of the tree.
    using SortPredicate = std::function<bool(const DiffItem&, const DiffItem&, const DiffUserInfo&)>;

    /// How the children are listed for display.
    struct ItemsDisplayMode {
        enum class Kind : std::uint8_t { changedWithContext, changedSorted, all, changed };
        Kind kind = Kind::all;
        std::ptrdiff_t contextSize = 0;
        /// Shared so that the sorted order can be cached by the predicate's identity.
        std::shared_ptr<const SortPredicate> areInIncreasingOrder;

        static ItemsDisplayMode changedWithContext(std::ptrdiff_t contextSize) {
            return {Kind::changedWithContext, contextSize, nullptr};
        }
        static ItemsDisplayMode changedSorted(std::shared_ptr<const SortPredicate> predicate) {
            return {Kind::changedSorted, 0, std::move(predicate)};
        }
        static ItemsDisplayMode all() { return {Kind::all, 0, nullptr}; }
        static ItemsDisplayMode changed() { return {Kind::changed, 0, nullptr}; }
    };

    struct ContextualizedItemIndices {
        std::ptrdiff_t contextSize;
        std::vector<std::ptrdiff_t> indices;
    };

    ArrayDiffItem(Token, Status status, ItemPath path, Items items, bool containsMoves, Delta<Options> options);

    static std::shared_ptr<ArrayDiffItem> make(Status status, ItemPath path, Items items, bool containsMoves,
                                               Delta<Options> options);
    static std::shared_ptr<DiffItem> create(Status status, ItemPath path, Items items, bool containsMoves,
                                            Delta<Options> options, const Context& context);

    const Items& items() const { return children(); }
    bool containsMoves() const noexcept { return containsMoves_; }
    /// Ascending positions in `items` of the children that are not equal or are moved.
    const std::vector<std::ptrdiff_t>& changedItemIndices() const noexcept { return changedItemIndices_; }
    const Delta<Options>& options() const noexcept { return options_; }

    /// The element at a position: a stable step finds only an unmoved element, a moved step only the half of a
    /// moved element on its side.
    std::shared_ptr<DiffItem> itemAt(const Index& index, std::optional<DeltaSide> move) const;
    /// The elements present on a side: all but the added ones on the source side, all but the deleted ones on
    /// the target side; a moved element once, at its position on that side.
    Items items(DeltaSide side) const;
    /// The elements present in a representation, each judged by its own staging state.
    Items items(CodingRepresentation representation) const;

    // MARK: Display (main thread)

    /// The folded row plan for a context size; cached for the last size asked for.
    const std::vector<std::ptrdiff_t>& contextualizedItemIndices(std::ptrdiff_t contextSize);
    /// The changed positions sorted by a predicate; cached for the last predicate and user info asked for.
    const std::vector<std::ptrdiff_t>& sortedDisplayItemIndices(const std::shared_ptr<const SortPredicate>& predicate,
                                                                const std::shared_ptr<const DiffUserInfo>& userInfo);
    std::ptrdiff_t numberOfChildItems(const ItemsDisplayMode& mode,
                                      const std::shared_ptr<const DiffUserInfo>& userInfo = nullptr);
    std::shared_ptr<DiffItem> item(std::ptrdiff_t row, const ItemsDisplayMode& mode,
                                   const std::shared_ptr<const DiffUserInfo>& userInfo = nullptr);
    ItemsView items(const ItemsDisplayMode& mode, const std::shared_ptr<const DiffUserInfo>& userInfo = nullptr);

    // MARK: DiffItem

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return false; }
    ItemsView changedChildItems() const override;
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;
    void symbolicatePath(std::size_t level, const PathComponent& component) override;
    using DiffItem::item;

protected:
    bool defersChildren() const noexcept override {
        return deferredContext_ && !childrenReady_.load(std::memory_order_acquire);
    }

private:
    friend class DiffTreeBuilder;
    /// The children; below an unchanged value they are built on first use (from the values as read).
    const Items& children() const;

    mutable Items items_;
    /// Set by the builder on an unchanged array before the item is shared: its children are not built yet.
    std::shared_ptr<const Context> deferredContext_;
    mutable std::once_flag childrenBuilt_;
    mutable std::atomic<bool> childrenReady_{false};
    std::vector<std::ptrdiff_t> changedItemIndices_;
    std::optional<ContextualizedItemIndices> contextualizedItemIndices_;
    struct SortedItemIndices {
        std::shared_ptr<const SortPredicate> predicate;
        std::shared_ptr<const DiffUserInfo> userInfo;
        std::vector<std::ptrdiff_t> indices;
    };
    std::optional<SortedItemIndices> sortedDisplayItemIndices_;
    Delta<Options> options_;
    bool containsMoves_;
};

/// The row plan of a folded listing: positions to show (0 or more) and runs of k hidden elements (-k), for focus
/// offsets in ascending order within 0 ..< totalCount and that many neighbours on each side of every focus.
std::vector<std::ptrdiff_t> contextualizeFocusOffsets(std::span<const std::ptrdiff_t> focusOffsets,
                                                      std::ptrdiff_t contextSize, std::ptrdiff_t totalCount);

} // namespace quorvel
