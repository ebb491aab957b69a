/*
 * Keeps a dictionary's entries, finds them by key, and writes them back in an order merged from
 * both sides. An entry holds either one item or a replacement, a source and a target item under
 * one key. Lookups and traversals go through children(), which builds the entries of a deferred
 * dictionary on first use. The list of changed entries names a replacement twice, and both
 * changedChildItems and the staging update read the pairs from it. Writing picks at most one item
 * per entry in entriesToWrite and then lets that item write itself.
 */
#include "diff-tree/DictionaryDiffItem.hpp"

#include <algorithm>
#include <stdexcept>

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DataDiffItem.hpp"
#include "diff-tree/DiffTreeBuilder.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "diff-tree/WriterPieces.hpp"
#include "foundation/UnifiedDifference.hpp"

namespace quorvel {

namespace {

// Below this many entries a linear search beats hashing the key.
constexpr std::size_t indexThreshold = 12;

} // namespace

DictionaryDiffItem::DictionaryDiffItem(Token, Status status, ItemPath path, Elements elements, Delta<Order> order,
                                       Delta<Options> options)
    : DiffItem(status, std::move(path)), elements_(std::move(elements)), order_(std::move(order)),
      options_(std::move(options)) {
    for (std::size_t position = 0; position < elements_.size(); ++position) {
        const auto& value = elements_[position].second;
        const auto index = static_cast<std::uint32_t>(position);
        if (value.isReplacement()) {
            // Pushed twice so that both halves get a row of their own. A modified entry at 0, an
            // equal one at 1 and a replacement at 2 give 0, 2, 2; equal neighbours in this list
            // therefore mean a replacement.
            changedElementIndices_.push_back(index);
            changedElementIndices_.push_back(index);
        } else if (value.source()->status() != Status::equal) {
            // For an entry that is not a replacement, source() is its single item, whatever the
            // status, even added.
            changedElementIndices_.push_back(index);
        }
    }
    indexKeys();
}

void DictionaryDiffItem::indexKeys() const {
    // Up to 12 entries there is no index and position() searches in a line; from 13 on it uses the
    // map.
    if (elements_.size() > indexThreshold) {
        index_ = std::make_unique<std::unordered_map<ByteString, std::uint32_t>>();
        index_->reserve(elements_.size());
        for (std::size_t position = 0; position < elements_.size(); ++position) {
            // If a key repeats, emplace keeps the first position, the same one the linear search
            // would find.
            index_->emplace(elements_[position].first.string(), static_cast<std::uint32_t>(position));
        }
    }
}

const DictionaryDiffItem::Elements& DictionaryDiffItem::children() const {
    if (deferredContext_) {
        // The build runs once however many threads ask. The builder must not call children() on
        // this item while inside, since entering the same flag again would deadlock.
        std::call_once(childrenBuilt_, [this] {
            DiffTreeBuilder::buildDeferredChildren(const_cast<DictionaryDiffItem&>(*this));
            // Published with release order after the entries are in place, so a reader that loads
            // the flag with acquire order sees them complete.
            childrenReady_.store(true, std::memory_order_release);
        });
    }
    return elements_;
}

std::shared_ptr<DictionaryDiffItem> DictionaryDiffItem::make(Status status, ItemPath path, Elements elements,
                                                             Delta<Order> order, Delta<Options> options) {
    auto item = std::make_shared<DictionaryDiffItem>(Token{}, status, std::move(path), std::move(elements),
                                                     std::move(order), std::move(options));
    // Each item is adopted only after construction, so building a dictionary by other means than
    // make would leave this step out.
    for (const auto& element : item->elements_) {
        element.second.apply([&](const auto& child) { item->adopt(*child); });
    }
    return item;
}

std::shared_ptr<DiffItem> DictionaryDiffItem::create(Status status, ItemPath path, Elements elements,
                                                     Delta<Order> order, Delta<Options> options,
                                                     const Context& context) {
    // The context may put another item in place of the dictionary, hence the base class as the
    // return type.
    return context.map(make(status, std::move(path), std::move(elements), std::move(order), std::move(options)));
}

// MARK: Lookups

std::optional<std::size_t> DictionaryDiffItem::position(std::string_view key) const {
    const auto& elements = children(); // first: a deferred dictionary's index comes with its entries
    if (index_) {
        const auto found = index_->find(ByteString(key));
        return found == index_->end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }
    for (std::size_t position = 0; position < elements.size(); ++position) {
        if (elements[position].first.text() == key) {
            return position;
        }
    }
    return std::nullopt;
}

// The pointer leads into the entry vector and stays good only as long as that vector is unchanged;
// a missing key gives null.
const DictionaryDiffItem::Value* DictionaryDiffItem::value(std::string_view key) const {
    const auto at = position(key);
    return at ? &children()[*at].second : nullptr;
}

// A replacement is returned with both halves, for the caller to choose from; a missing key gives
// no result.
std::optional<DiffItem::ItemQueryResult> DictionaryDiffItem::itemForKey(const ByteString& key) const {
    const auto* entry = value(key.value());
    if (!entry) {
        return std::nullopt;
    }
    return entry->isReplacement() ? ItemQueryResult::replacement(entry->source(), entry->target())
                                  : ItemQueryResult::single(entry->source());
}

std::shared_ptr<StringDiffItem> DictionaryDiffItem::string(std::string_view key, DeltaSide side) const {
    return item<StringDiffItem>(key, side);
}
std::shared_ptr<DataDiffItem> DictionaryDiffItem::data(std::string_view key, DeltaSide side) const {
    return item<DataDiffItem>(key, side);
}
std::shared_ptr<ArrayDiffItem> DictionaryDiffItem::array(std::string_view key, DeltaSide side) const {
    return item<ArrayDiffItem>(key, side);
}
std::shared_ptr<DictionaryDiffItem> DictionaryDiffItem::dictionary(std::string_view key, DeltaSide side) const {
    return item<DictionaryDiffItem>(key, side);
}

std::shared_ptr<DiffItem> DictionaryDiffItem::find(std::string_view key, DeltaSide) const {
    const auto* entry = value(key);
    return entry ? entry->source() : nullptr;
}

// MARK: Children

DiffItem::ItemsView DictionaryDiffItem::changedChildItems() const {
    return ItemsView(static_cast<std::ptrdiff_t>(changedElementIndices_.size()), [this](std::ptrdiff_t position) {
        const auto at = static_cast<std::size_t>(position);
        const auto index = changedElementIndices_[at];
        const auto& value = children()[index].second;
        // The second of two equal neighbours stands for the target half. In 0, 2, 2 row 1 gives
        // the source of entry 2 and row 2 its target. The view holds a plain this, so the item
        // must outlive it.
        if (value.isReplacement() && at > 0 && changedElementIndices_[at - 1] == index) {
            return value.target();
        }
        return value.source();
    });
}

void DictionaryDiffItem::symbolicatePath(std::size_t level, const PathComponent& component) {
    symbolicateOwnPath(level, component);
    for (const auto& element : children()) {
        element.second.apply([&](const auto& child) { child->symbolicatePath(level, component); });
    }
}

// Passes a staging change from one half of a replacement to the other, so that the two do not
// drift apart. The pairs are found as equal neighbours in the changed list, hence the start at 1;
// a child that is not half of a replacement changes nothing here.
void DictionaryDiffItem::childItemDidChangeStagingStatus(DiffItem& child) {
    for (std::size_t at = 1; at < changedElementIndices_.size(); ++at) {
        const auto index = changedElementIndices_[at];
        if (changedElementIndices_[at - 1] != index) {
            continue;
        }
        const auto& value = children()[index].second;
        if (value.source().get() == &child) {
            value.target()->updateStagingState(child.isStaged(), true);
            return;
        }
        if (value.target().get() == &child) {
            value.source()->updateStagingState(child.isStaged(), true);
            return;
        }
    }
}

std::string DictionaryDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    text += " DICTIONARY";
    std::vector<const Element*> sorted;
    sorted.reserve(children().size());
    for (const auto& element : children()) {
        sorted.push_back(&element);
    }
    // Sorts pointers by key, so the text does not depend on the order of the entries and the
    // entries stay where the index expects them.
    std::sort(sorted.begin(), sorted.end(),
              [](const Element* a, const Element* b) { return a->first.string() < b->first.string(); });
    for (const auto* element : sorted) {
        const auto& value = element->second;
        appendIndented(text, *value.source());
        if (value.isReplacement()) {
            text += '\n';
            appendIndented(text, *value.target());
        }
    }
    return text;
}

// MARK: Writing

std::vector<std::pair<const DictionaryDiffItem::Element*, const DiffItem*>>
DictionaryDiffItem::entriesToWrite(CodingRepresentation resolved, DeltaSide side) const {
    // The item an entry is written with, or none when the entry is absent from this version.
    const auto codedItem = [resolved](const Value& value) -> const DiffItem* {
        if (value.isReplacement()) {
            // A replacement always yields an item: the target stands in whenever the source is not
            // coded. A single item that is not coded makes the entry absent.
            return value.source()->isCoding(resolved) ? value.source().get() : value.target().get();
        }
        return value.source()->isCoding(resolved) ? value.source().get() : nullptr;
    };
    const auto byKey = [](const auto& a, const auto& b) { return a.first->first.string() < b.first->first.string(); };

    std::vector<std::pair<const Element*, const DiffItem*>> result;
    result.reserve(children().size());
    const auto& sourceOrder = order_.resolve(DeltaSide::source);
    const auto& targetOrder = order_.resolve(DeltaSide::target);
    // With no recorded order on either side there is nothing to merge, and ascending keys are the
    // whole rule.
    if (!sourceOrder && !targetOrder) {
        for (const auto& element : children()) {
            if (const auto* item = codedItem(element.second)) {
                result.emplace_back(&element, item);
            }
        }
        std::sort(result.begin(), result.end(), byKey);
        return result;
    }

    // A side without a recorded order stands in ascending order of the keys that exist on it.
    const auto keysOnSide = [this](DeltaSide keysSide) {
        // An added item does not exist on the source side, nor a deleted one on the target side. A
        // replacement has an item on both and always counts.
        const auto absent = keysSide == DeltaSide::source ? Status::added : Status::deleted;
        std::vector<ByteString> keys;
        for (const auto& element : children()) {
            if (element.second.isReplacement() || element.second.source()->status() != absent) {
                keys.push_back(element.first.string());
            }
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    std::vector<ByteString> madeOrder;
    const std::vector<ByteString>* source = sourceOrder ? &*sourceOrder : nullptr;
    const std::vector<ByteString>* target = targetOrder ? &*targetOrder : nullptr;
    // At most one side lacks an order here, because the case of both was handled above, so a
    // single madeOrder is enough to back the pointer.
    if (!target) {
        madeOrder = keysOnSide(DeltaSide::target);
        target = &madeOrder;
    } else if (!source) {
        madeOrder = keysOnSide(DeltaSide::source);
        source = &madeOrder;
    }

    // Indexed by entry position; it keeps a key named more than once from being written twice.
    std::vector<bool> written(children().size(), false);
    const auto place = [&](const ByteString& key) {
        const auto at = position(key.value());
        // An order may name a key that has no entry, which is passed over, and the first placement
        // of a key wins over later ones.
        if (!at || written[*at]) {
            return;
        }
        if (const auto* item = codedItem(children()[*at].second)) {
            written[*at] = true;
            result.emplace_back(&children()[*at], item);
        }
    };

    // Equal orders need no difference, so the keys are placed straight through.
    if (*source == *target) {
        for (const auto& key : *source) {
            place(key);
        }
    } else {
        // Keys kept in both orders in their common order; a moved key where side `side` has it; a key of one
        // side only where the difference places it.
        for (const auto& operation : unifiedDifference(*source, *target)) {
            if (const auto* maintain = operation.asMaintain()) {
                place(side == DeltaSide::source ? (*source)[static_cast<std::size_t>(maintain->sourceIndex)]
                                                : (*target)[static_cast<std::size_t>(maintain->targetIndex)]);
            } else if (const auto* remove = operation.asRemove()) {
                // A moved key appears as a removal and an insertion, and only the one on the
                // written side may place it. For a, b, c becoming b, c, a with a moved, the target
                // side must skip the removal; otherwise a would be placed first and its insertion
                // then ignored. A key that was really removed is tried on either side, and place
                // leaves it out if its entry is not coded.
                if (!remove->moveTargetIndex || side == DeltaSide::source) {
                    place((*source)[static_cast<std::size_t>(remove->sourceIndex)]);
                }
            } else if (const auto* insert = operation.asInsert()) {
                // The mirror case: on the source side a moved key has already been placed by its
                // removal.
                if (!insert->moveSourceIndex || side == DeltaSide::target) {
                    place((*target)[static_cast<std::size_t>(insert->targetIndex)]);
                }
            }
        }
    }

    // Entries that neither order names are kept, ascending, rather than dropped from the text.
    const auto named = result.size();
    for (std::size_t position = 0; position < children().size(); ++position) {
        // Entries that are not coded are still unmarked at this point, so codedItem is asked again
        // and drops them.
        if (!written[position]) {
            if (const auto* item = codedItem(children()[position].second)) {
                result.emplace_back(&children()[position], item);
            }
        }
    }
    // Only the tail is sorted, which leaves the placed entries alone: b, a placed and d, c left
    // over give b, a, c, d.
    std::sort(result.begin() + static_cast<std::ptrdiff_t>(named), result.end(), byKey);
    return result;
}

void DictionaryDiffItem::writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                                   CodingRepresentation representation) const {
    if (writeAsRead(buffer)) {
        return;
    }
    // Checked after writeAsRead, so a partial dictionary that can be written as it was read does
    // not throw.
    if (partial_) {
        throw std::logic_error("a property list read with a key subset cannot be written: it lacks the other keys");
    }
    const auto resolved = resolveRepresentation(representation);
    const auto side = writingSide(buffer, representation);
    // The line style belongs to the side being written, not to each entry. A key a with value 1
    // gives {a = 1;} on one line; with breaks, a newline follows the opening brace and each
    // semicolon.
    const bool breakLines = options_.resolve(side).contains(Options::breakElementsOntoLines);
    auto& out = buffer.contents;
    out += '{';
    if (breakLines) {
        out += '\n';
    }
    for (const auto& [element, item] : entriesToWrite(resolved, side)) {
        detail::appendKey(out, element->first);
        out += " = ";
        // The child receives the resolved representation, the same one that entriesToWrite used to
        // choose it.
        item->writeOpenStepPropertyList(buffer, resolved);
        out += ';';
        if (breakLines) {
            out += '\n';
        }
    }
    out += '}';
}

} // namespace quorvel
