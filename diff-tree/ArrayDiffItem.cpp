/*
 * Serves one array's children in several ways: whole, by the side or representation being written,
 * and as rows of a display listing. Children arrive through make, which adopts them, or are built
 * the first time children() runs on a deferred array, so readers go through children() and not
 * items_. The changed positions gathered in the constructor feed changedChildItems, the sorted
 * listing and the folded row plan. The two display caches are filled without a lock and so belong
 * to one thread, while the deferred build is guarded by call_once.
 */
#include "diff-tree/ArrayDiffItem.hpp"

#include "diff-tree/DiffTreeBuilder.hpp"

#include <algorithm>
#include <numeric>

#include "diff-tree/UnchangedDiffItem.hpp"

namespace quorvel {

namespace {

/// The elements present in a representation, as a range that can be walked through a const reference.
struct PresentItems {
    // Borrowed, not copied: the vector must outlive the range, and the iterators point back to the
    // range in turn.
    const ArrayDiffItem::Items& items;
    DiffItem::CodingRepresentation representation;

    struct iterator {
        const PresentItems* range;
        std::size_t position;
        const std::shared_ptr<DiffItem>& operator*() const { return range->items[position]; }
        iterator& operator++() {
            position = range->next(position + 1);
            return *this;
        }
        bool operator!=(const iterator& other) const { return position != other.position; }
    };

    // Finds the first coded position at or after the given one, or items.size() when none is left,
    // which is also where end() stands. With positions 1 and 3 of 4 coded, a walk goes next(0) =
    // 1, next(2) = 3, next(4) = 4 and stops.
    std::size_t next(std::size_t position) const {
        while (position < items.size() && !items[position]->isCoding(representation)) {
            ++position;
        }
        return position;
    }
    iterator begin() const { return {this, next(0)}; }
    iterator end() const { return {this, items.size()}; }
};

} // namespace

ArrayDiffItem::ArrayDiffItem(Token, Status status, ItemPath path, Items items, bool containsMoves,
                             Delta<Options> options)
    : DiffItem(status, std::move(path)), items_(std::move(items)), options_(std::move(options)),
      containsMoves_(containsMoves) {
    // Walking upwards leaves the positions ascending, which contextualizeFocusOffsets requires of
    // its focus offsets.
    for (std::size_t position = 0; position < items_.size(); ++position) {
        if (items_[position]->isChange()) {
            changedItemIndices_.push_back(static_cast<std::ptrdiff_t>(position));
        }
    }
}

// The private Token steers construction here, where each child is adopted right after the item
// exists; an item constructed directly would leave its children unadopted.
std::shared_ptr<ArrayDiffItem> ArrayDiffItem::make(Status status, ItemPath path, Items items, bool containsMoves,
                                                   Delta<Options> options) {
    auto item = std::make_shared<ArrayDiffItem>(Token{}, status, std::move(path), std::move(items), containsMoves,
                                                std::move(options));
    for (const auto& child : item->items_) {
        item->adopt(*child);
    }
    return item;
}

const ArrayDiffItem::Items& ArrayDiffItem::children() const {
    if (deferredContext_) {
        // Threads that arrive during the build wait for it, and an exception leaves the flag
        // unset, so the next call tries again. The builder must not call children() on this same
        // item, because entering the flag again from inside would deadlock.
        std::call_once(childrenBuilt_, [this] {
            DiffTreeBuilder::buildDeferredChildren(const_cast<ArrayDiffItem&>(*this));
            // The release store pairs with the acquire load in defersChildren, so a thread that
            // sees true there also sees the finished children.
            childrenReady_.store(true, std::memory_order_release);
        });
    }
    return items_;
}

// The context maps the finished item, so the result is typed as the base class and need not be an
// ArrayDiffItem.
std::shared_ptr<DiffItem> ArrayDiffItem::create(Status status, ItemPath path, Items items, bool containsMoves,
                                                Delta<Options> options, const Context& context) {
    return context.map(make(status, std::move(path), std::move(items), containsMoves, std::move(options)));
}

std::shared_ptr<DiffItem> ArrayDiffItem::itemAt(const Index& index, std::optional<DeltaSide> move) const {
    const auto depth = itemPath().size();
    for (const auto& child : children()) {
        const auto& path = child->itemPath();
        // Only a path exactly one component longer than this array's own names an element by its
        // last component.
        if (path.size() != depth + 1) {
            continue;
        }
        const auto* position = path.back().indexValue();
        if (!position || !(*position == index)) {
            continue;
        }
        // A matching index does not settle it: the search goes on past a child whose move state
        // does not fit the step.
        if (child->hasLiveMove() ? move == child->moveSide() : !move) {
            return child;
        }
    }
    return nullptr;
}

ArrayDiffItem::Items ArrayDiffItem::items(DeltaSide side) const {
    return items(side == DeltaSide::source ? CodingRepresentation::source : CodingRepresentation::target);
}

ArrayDiffItem::Items ArrayDiffItem::items(CodingRepresentation representation) const {
    Items result;
    result.reserve(children().size());
    std::copy_if(children().begin(), children().end(), std::back_inserter(result),
                 [representation](const auto& child) { return child->isCoding(representation); });
    return result;
}

// The view's function holds a plain this, so it must not be called once the item is gone. Only the
// count is fixed here; a child is fetched when its row is asked for.
DiffItem::ItemsView ArrayDiffItem::changedChildItems() const {
    return ItemsView(static_cast<std::ptrdiff_t>(changedItemIndices_.size()), [this](std::ptrdiff_t position) {
        return children()[static_cast<std::size_t>(changedItemIndices_[static_cast<std::size_t>(position)])];
    });
}

void ArrayDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                              CodingRepresentation representation) const {
    if (writeAsRead(buffer)) {
        return;
    }
    const auto resolved = resolveRepresentation(representation);
    // The options come from the side being written, worked out from the representation as passed
    // in, while the elements are chosen and written with the resolved one.
    const auto options = options_.resolve(writingSide(buffer, representation));
    static const PropertyList::EncodingConfiguration unindented;
    // The callback ignores the string it is handed and writes through buffer, whose contents are
    // the very string encodeArray appends to, so elements and separators land in order.
    PropertyList::encodeArray(
        PresentItems{children(), resolved}, buffer.contents, unindented,
        options.contains(Options::breakElementsOntoLines), options.contains(Options::trailingComma),
        options.contains(Options::spaceSeparator),
        [&](const auto& child, std::string&, const auto&) { child->writeOpenStepPropertyList(buffer, resolved); });
}

void ArrayDiffItem::symbolicatePath(std::size_t level, const PathComponent& component) {
    symbolicateOwnPath(level, component);
    // Going through children() builds a deferred array first, so that its elements are renamed
    // along with it.
    for (const auto& child : children()) {
        child->symbolicatePath(level, component);
    }
}

std::string ArrayDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    text += " ARRAY";
    for (const auto& child : children()) {
        appendIndented(text, *child);
    }
    return text;
}

// MARK: Display

std::vector<std::ptrdiff_t> contextualizeFocusOffsets(std::span<const std::ptrdiff_t> focusOffsets,
                                                      std::ptrdiff_t contextSize, std::ptrdiff_t totalCount) {
    // With 10 elements, focus 4 and context 1 the plan is -3, 3, 4, 5, -4: three hidden, three
    // shown, four hidden. Without any focus it is one run over everything, or empty when there are
    // no elements.
    std::vector<std::ptrdiff_t> plan;
    const auto last = totalCount - 1;
    // The last position covered so far; -1 means none, which makes the gap arithmetic work for a
    // run at the very start.
    std::ptrdiff_t shownEnd = -1;
    for (const auto focus : focusOffsets) {
        const auto low = std::max<std::ptrdiff_t>(focus - contextSize, 0);
        const auto high = std::min(focus + contextSize, last);
        // A run is added only if at least one element is hidden, so windows that touch or overlap
        // merge. After a window ending at 5, low = 6 adds nothing and low = 8 adds -2 for
        // positions 6 and 7.
        if (shownEnd < low - 1) {
            plan.push_back(-(low - shownEnd - 1));
        }
        // Starting after shownEnd keeps a position shared by two windows from being listed twice.
        for (auto position = std::max(low, shownEnd + 1); position <= high; ++position) {
            plan.push_back(position);
        }
        shownEnd = std::max(shownEnd, high);
    }
    if (shownEnd < last) {
        plan.push_back(-(last - shownEnd));
    }
    return plan;
}

const std::vector<std::ptrdiff_t>& ArrayDiffItem::contextualizedItemIndices(std::ptrdiff_t contextSize) {
    // One plan is kept, so alternating between two context sizes recomputes it each time. The
    // returned reference is good until a call with another size replaces the plan.
    if (!contextualizedItemIndices_ || contextualizedItemIndices_->contextSize != contextSize) {
        contextualizedItemIndices_ = ContextualizedItemIndices{
            contextSize, contextualizeFocusOffsets(changedItemIndices_, contextSize,
                                                   static_cast<std::ptrdiff_t>(children().size()))};
    }
    return contextualizedItemIndices_->indices;
}

const std::vector<std::ptrdiff_t>&
ArrayDiffItem::sortedDisplayItemIndices(const std::shared_ptr<const SortPredicate>& predicate,
                                        const std::shared_ptr<const DiffUserInfo>& userInfo) {
    // The order depends on the predicate and the user info handed to it, so both key the cache; holding them
    // keeps their identities from being reused by other objects while cached.
    if (sortedDisplayItemIndices_ && sortedDisplayItemIndices_->predicate == predicate &&
        sortedDisplayItemIndices_->userInfo == userInfo) {
        return sortedDisplayItemIndices_->indices;
    }
    auto indices = changedItemIndices_;
    if (predicate && *predicate) {
        // The predicate gets a default user info when none is given, but the cache is keyed by the
        // null pointer as passed, so the next call without one still hits.
        const auto info = userInfo ? userInfo : std::make_shared<const DiffUserInfo>();
        // Starting from ascending positions, the stable sort leaves items the predicate does not
        // order in array order. A null or empty predicate skips the sort altogether.
        std::stable_sort(indices.begin(), indices.end(), [&](std::ptrdiff_t a, std::ptrdiff_t b) {
            return (*predicate)(*children()[static_cast<std::size_t>(a)], *children()[static_cast<std::size_t>(b)],
                                *info);
        });
    }
    sortedDisplayItemIndices_ = SortedItemIndices{predicate, userInfo, std::move(indices)};
    return sortedDisplayItemIndices_->indices;
}

// Must agree with item for the same mode and user info, since items uses this count as the range
// of rows it hands to item.
std::ptrdiff_t ArrayDiffItem::numberOfChildItems(const ItemsDisplayMode& mode,
                                                 const std::shared_ptr<const DiffUserInfo>& userInfo) {
    switch (mode.kind) {
    case ItemsDisplayMode::Kind::changedWithContext:
        return static_cast<std::ptrdiff_t>(contextualizedItemIndices(mode.contextSize).size());
    case ItemsDisplayMode::Kind::changedSorted:
        return static_cast<std::ptrdiff_t>(sortedDisplayItemIndices(mode.areInIncreasingOrder, userInfo).size());
    case ItemsDisplayMode::Kind::all:
        return static_cast<std::ptrdiff_t>(children().size());
    case ItemsDisplayMode::Kind::changed:
        return static_cast<std::ptrdiff_t>(changedItemIndices_.size());
    }
    return 0;
}

// The row is not checked: it must lie in 0 ..< numberOfChildItems for the same mode and user info.
std::shared_ptr<DiffItem> ArrayDiffItem::item(std::ptrdiff_t row, const ItemsDisplayMode& mode,
                                              const std::shared_ptr<const DiffUserInfo>& userInfo) {
    const auto at = [this](std::ptrdiff_t position) { return children()[static_cast<std::size_t>(position)]; };
    const auto rowIndex = static_cast<std::size_t>(row);
    switch (mode.kind) {
    case ItemsDisplayMode::Kind::all:
        return at(row);
    case ItemsDisplayMode::Kind::changed:
        return at(changedItemIndices_[rowIndex]);
    case ItemsDisplayMode::Kind::changedSorted:
        return at(sortedDisplayItemIndices(mode.areInIncreasingOrder, userInfo)[rowIndex]);
    case ItemsDisplayMode::Kind::changedWithContext:
        break;
    }
    const auto& plan = contextualizedItemIndices(mode.contextSize);
    const auto entry = plan[rowIndex];
    if (entry >= 0) {
        return at(entry);
    }
    // Two hidden runs are never neighbours in a plan, so the entry before a run is a shown
    // position and the run starts right after it. In -3, 3, 4, 5, -4 the run at row 4 starts at 5
    // + 1 = 6 and the one at row 0 at 0.
    const auto first = row == 0 ? 0 : plan[rowIndex - 1] + 1;
    const auto& path = at(first)->itemPath();
    std::optional<std::int64_t> targetIndex;
    if (!path.empty()) {
        if (const auto* index = path.back().indexValue()) {
            targetIndex = index->targetPosition();
        }
    }
    // The folded row takes the path of its first hidden element, and -entry turns the stored run
    // back into a count.
    return UnchangedDiffItem::make(targetIndex, -entry, path);
}

DiffItem::ItemsView ArrayDiffItem::items(const ItemsDisplayMode& mode,
                                         const std::shared_ptr<const DiffUserInfo>& userInfo) {
    // The view owns a share of the item and copies of the mode and user info, so it can outlive
    // the caller's own references. This needs the item to be held by a shared_ptr already.
    auto self = std::static_pointer_cast<ArrayDiffItem>(shared_from_this());
    return ItemsView(numberOfChildItems(mode, userInfo),
                     [self, mode, userInfo](std::ptrdiff_t row) { return self->item(row, mode, userInfo); });
}

} // namespace quorvel
