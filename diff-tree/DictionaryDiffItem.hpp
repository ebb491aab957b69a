#pragma once

// A property-list dictionary in a diff item tree: one entry per key of either side (a single item, or the two
// halves of a value replaced by one of another kind), the changed entries, and the writer, whose key order
// merges the two sides' recorded orders so that the staged text keeps each side's order where it can.

#include <unordered_map>

#include "diff-tree/DiffItem.hpp"

#include <atomic>
#include <mutex>

namespace quorvel {

class DictionaryDiffItem final : public DiffItem {
    struct Token {};

public:
    using Options = PropertyList::DictionaryOptions;
    using Order = std::optional<std::vector<ByteString>>;

    /// One entry: a single item, or the deleted old value and the added new value of a replaced entry.
    class Value {
    public:
        static Value single(std::shared_ptr<DiffItem> item) { return Value(std::move(item), nullptr); }
        static Value replacement(std::shared_ptr<DiffItem> source, std::shared_ptr<DiffItem> target) {
            return Value(std::move(source), std::move(target));
        }

        bool isReplacement() const noexcept { return target_ != nullptr; }
        /// The single item, or the source half.
        const std::shared_ptr<DiffItem>& source() const noexcept { return first_; }
        /// The single item, or the target half.
        const std::shared_ptr<DiffItem>& target() const noexcept { return target_ ? target_ : first_; }
        /// The single item; of a replacement, the half of the side.
        const std::shared_ptr<DiffItem>& resolve(DeltaSide side) const noexcept {
            return side == DeltaSide::target ? target() : source();
        }
        /// Calls `body` with the single item, or with the source half and then the target half.
        template <class Body> void apply(Body&& body) const {
            body(first_);
            if (target_) {
                body(target_);
            }
        }
        template <class Transform, class Join> auto reduce(Transform&& transform, Join&& join) const {
            return target_ ? join(transform(first_), transform(target_)) : transform(first_);
        }

    private:
        Value(std::shared_ptr<DiffItem> first, std::shared_ptr<DiffItem> target)
            : first_(std::move(first)), target_(std::move(target)) {}
        std::shared_ptr<DiffItem> first_;
        std::shared_ptr<DiffItem> target_;
    };

    using Element = std::pair<PropertyList::Key, Value>;
    using Elements = std::vector<Element>;

    DictionaryDiffItem(Token, Status status, ItemPath path, Elements elements, Delta<Order> order,
                       Delta<Options> options);

    static std::shared_ptr<DictionaryDiffItem> make(Status status, ItemPath path, Elements elements, Delta<Order> order,
                                                    Delta<Options> options);
    static std::shared_ptr<DiffItem> create(Status status, ItemPath path, Elements elements, Delta<Order> order,
                                            Delta<Options> options, const Context& context);

    /// The entries, in an order fixed for the item's life that carries no meaning.
    const Elements& elements() const { return children(); }
    /// Positions into `elements` of the changed entries; a replaced entry's position stands twice in a row.
    const std::vector<std::uint32_t>& changedElementIndices() const noexcept { return changedElementIndices_; }
    const Delta<Order>& order() const {
        (void)children(); // an unchanged dictionary reads its order with its entries
        return order_;
    }
    const Delta<Options>& options() const noexcept { return options_; }

    /// The entry of a key (by its text); nothing when absent.
    const Value* value(std::string_view key) const;
    /// `single` for a single entry, `replacement` for a replaced one; nothing when absent.
    std::optional<ItemQueryResult> itemForKey(const ByteString& key) const;

    /// The single item of a key as a T; nothing for a replaced entry.
    template <class T> std::shared_ptr<T> nonReplacementItem(std::string_view key) const {
        const auto* entry = value(key);
        return entry && !entry->isReplacement() ? entry->source()->asItem<T>() : nullptr;
    }
    /// The item of a key as a T; of a replaced entry, the source half when it is a T, else the target half.
    /// The side is not used: the answer is the same for both.
    template <class T> std::shared_ptr<T> item(std::string_view key, DeltaSide /*side*/) const {
        const auto* entry = value(key);
        if (!entry) {
            return nullptr;
        }
        if (auto source = entry->source()->asItem<T>()) {
            return source;
        }
        return entry->isReplacement() ? entry->target()->asItem<T>() : nullptr;
    }
    std::shared_ptr<StringDiffItem> string(std::string_view key, DeltaSide side) const;
    std::shared_ptr<DataDiffItem> data(std::string_view key, DeltaSide side) const;
    std::shared_ptr<ArrayDiffItem> array(std::string_view key, DeltaSide side) const;
    std::shared_ptr<DictionaryDiffItem> dictionary(std::string_view key, DeltaSide side) const;

    /// The entry under a key read at a side: the single item, or the source half of a replaced entry.
    std::shared_ptr<DiffItem> find(std::string_view key, DeltaSide side) const;

    // MARK: DiffItem

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return false; }
    ItemsView changedChildItems() const override;
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;
    void symbolicatePath(std::size_t level, const PathComponent& component) override;
    void childItemDidChangeStagingStatus(DiffItem& child) override;
    using DiffItem::item;

protected:
    bool defersChildren() const noexcept override {
        return deferredContext_ && !childrenReady_.load(std::memory_order_acquire);
    }

private:
    friend class DiffTreeBuilder;
    std::optional<std::size_t> position(std::string_view key) const;
    /// The entries; below an unchanged value they are built on first use (from the values as read).
    const Elements& children() const;
    /// Makes the key index when there are enough entries for it.
    void indexKeys() const;
    /// The entries in writing order for a representation, each with the item written for it.
    std::vector<std::pair<const Element*, const DiffItem*>> entriesToWrite(CodingRepresentation resolved,
                                                                           DeltaSide side) const;

    mutable Elements elements_;
    /// Set by the builder on an unchanged dictionary before the item is shared: its entries are not built yet.
    std::shared_ptr<const Context> deferredContext_;
    mutable std::once_flag childrenBuilt_;
    mutable std::atomic<bool> childrenReady_{false};
    std::vector<std::uint32_t> changedElementIndices_;
    Delta<Order> order_;
    Delta<Options> options_;
    /// A side was read with a key subset: writing any version would drop the keys it lacks.
    bool partial_ = false;
    /// Key text to position, for dictionaries too large for a linear search.
    mutable std::unique_ptr<std::unordered_map<ByteString, std::uint32_t>> index_;
};

} // namespace quorvel
