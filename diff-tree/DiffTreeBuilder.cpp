/*
 * Turns a property-list diff into a tree of diff items. A recursive dispatch on the kind of each
 * diff node descends through array and dictionary updates, while values that are equal or present
 * on one side only become items straight from the property list. Containers among the latter start
 * without children: they keep the value pair they were read from and a shared copy of the context,
 * and one further level is built from these on demand. Item fields have to be filled in before the
 * context's mapping takes the item, because the mapped result is what enters the tree.
 */
#include "diff-tree/DiffTreeBuilder.hpp"

#include <numeric>
#include <unordered_map>

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DataDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/RootReplacementDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "foundation/WorkPool.hpp"

namespace quorvel {

namespace {

using Index = PropertyList::Diff::PathComponent::Index;

// A value that is not data gives an empty result, the same as data of length zero.
DataDiffItem::Bytes bytesOf(const PropertyList& value) {
    const auto data = value.asData();
    return data ? DataDiffItem::Bytes(data->begin(), data->end()) : DataDiffItem::Bytes();
}

/// Whether a replacement of these two values is one value item rather than a removal and an insertion.
bool replacesInPlace(const PropertyList& source, const PropertyList& target) {
    // String for string and data for data pass. Two arrays or two dictionaries arriving as a
    // replacement do not, and neither does a string replaced by data: those become two items.
    return source.kind() == target.kind() &&
           (source.kind() == PropertyList::Kind::string || source.kind() == PropertyList::Kind::data);
}

// The standard library has no hash for pairs. The key is a move's source and target position, and
// the factor 31 keeps a move and its reverse apart: where integers hash to themselves, (2, 5)
// gives 67 and (5, 2) gives 157.
struct MoveKeyHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& key) const noexcept {
        return std::hash<std::int64_t>()(key.first) * 31 + std::hash<std::int64_t>()(key.second);
    }
};

} // namespace

// Builds on the calling thread. The builder lives for this call only, so items that build children
// later hold a shared context and not the builder.
std::shared_ptr<DiffItem> DiffItem::create(const PropertyList::Diff& diff, const Context& context) {
    return DiffTreeBuilder(context).buildRoot(diff);
}

// The task owns the context and a share of the diff, so both last until it has run, whatever the
// caller lets go of. The stop token goes to the pool alone: the build does not look at it once it
// is under way.
std::future<std::shared_ptr<DiffItem>> DiffItem::createConcurrent(std::shared_ptr<const PropertyList::Diff> diff,
                                                                  Context context, std::stop_token stop) {
    // The shared pool: a dropped future does not wait for the build.
    return WorkPool::shared().submit(
        [diff = std::move(diff), context = std::move(context)] { return create(*diff, context); }, std::move(stop));
}

std::shared_ptr<DiffItem> DiffTreeBuilder::buildRoot(const PropertyList::Diff& diff) {
    auto built = build(diff, ItemPath());
    // A second item exists only when the whole value was replaced by one of another kind or by
    // another container. The root has no parent that could hold both halves, so one item is made
    // to stand for the pair.
    if (built.insert) {
        return RootReplacementDiffItem::create(std::move(built.item), std::move(built.insert), context_);
    }
    return built.item;
}

// The result's insert is set only for a replacement that cannot be one value item, and item is
// then the removal. Callers have to deal with it: buildRoot wraps the two, buildDictionaryUpdate
// puts both under one key, and buildArrayUpdate splits such elements before it would call this.
DiffTreeBuilder::Built DiffTreeBuilder::build(const PropertyList::Diff& diff, const ItemPath& path) {
    using Kind = PropertyList::Diff::Kind;
    switch (diff.kind()) {
    case Kind::equal: {
        // Both sides are passed on although the values are equal, since their options and kept
        // texts are taken from each side separately.
        const auto& value = *diff.asEqual();
        return {buildEqual(value.source(), value.target(), path), nullptr};
    }
    case Kind::added:
        return {buildOneSided(*diff.asAdded(), Status::added, path), nullptr};
    case Kind::deleted:
        return {buildOneSided(*diff.asDeleted(), Status::deleted, path), nullptr};
    case Kind::update: {
        const auto& update = *diff.asUpdate();
        if (update.kind() == PropertyList::Diff::UpdatedValue::Kind::array) {
            return {buildArrayUpdate(update, path), nullptr};
        }
        return {buildDictionaryUpdate(update, path), nullptr};
    }
    case Kind::replacement: {
        const auto& source = *diff.replacementSource();
        const auto& target = *diff.replacementTarget();
        // The removal comes first and the insertion second, as buildRoot and buildDictionaryUpdate
        // rely on. Both halves get the same path here.
        if (!replacesInPlace(source, target)) {
            return {buildOneSided(source, Status::deleted, path), buildOneSided(target, Status::added, path)};
        }
        // Past the check above both sides are of one kind, string or data, so testing the source
        // is enough and both strings below can be dereferenced.
        if (source.isData()) {
            return {DataDiffItem::create(Status::modified, path, bytesOf(source), bytesOf(target),
                                         DiffItem::KeptTexts::of(source, target), context_),
                    nullptr};
        }
        return {StringDiffItem::create(
                    Status::modified, path, *source.asString(), *target.asString(),
                    Delta<StringDiffItem::Options>::transition(source.stringOptions(), target.stringOptions()),
                    DiffItem::KeptTexts::of(source, target), context_),
                nullptr};
    }
    }
    return {};
}

// The one value is given as both source and target, and the status alone tells which side has it.
// Code that picks a side, such as writeAsRead, thus finds the same content on either.
std::shared_ptr<DiffItem> DiffTreeBuilder::buildOneSided(const PropertyList& value, Status status,
                                                         const ItemPath& path) {
    switch (value.kind()) {
    case PropertyList::Kind::string: {
        const auto text = *value.asString();
        const auto options = value.stringOptions();
        return StringDiffItem::create(status, path, text, text,
                                      Delta<StringDiffItem::Options>::transition(options, options),
                                      DiffItem::KeptTexts::of(value, value), context_);
    }
    case PropertyList::Kind::data: {
        auto bytes = bytesOf(value);
        return DataDiffItem::create(status, path, bytes, bytes, DiffItem::KeptTexts::of(value, value), context_);
    }
    case PropertyList::Kind::array: {
        // A value on one side only is staged and written whole: its children, all changes, are built when first
        // asked for (see buildDeferredChildren), so that an added glyph costs one item until it is opened.
        const auto options = value.arrayOptions();
        auto array =
            ArrayDiffItem::make(status, path, {}, false, Delta<ArrayDiffItem::Options>::transition(options, options));
        array->readValues_ = std::make_unique<const std::pair<PropertyList, PropertyList>>(value, value);
        // Each child of a one-sided value is a change, so the changed indices are known without
        // building any: a count of 3 gives 0, 1, 2. An empty array gets no deferred context, as it
        // has no children to build.
        if (const auto count = value.count(); count > 0) {
            array->changedItemIndices_.resize(count);
            std::iota(array->changedItemIndices_.begin(), array->changedItemIndices_.end(), std::ptrdiff_t{0});
            array->deferredContext_ = sharedContext();
        }
        return context_.map(std::move(array));
    }
    case PropertyList::Kind::dictionary: {
        // The key order of a dictionary with entries is read as they are built.
        auto order = value.count() > 0 ? DictionaryDiffItem::Order() : value.order();
        const auto options = value.dictionaryOptions();
        auto dictionary =
            DictionaryDiffItem::make(status, path, {}, Delta<DictionaryDiffItem::Order>::transition(order, order),
                                     Delta<DictionaryDiffItem::Options>::transition(options, options));
        dictionary->readValues_ = std::make_unique<const std::pair<PropertyList, PropertyList>>(value, value);
        // As for arrays, each entry counts as changed before it is built. An empty dictionary
        // skips this, and its key order has already been read above.
        if (const auto count = value.count(); count > 0) {
            dictionary->changedElementIndices_.resize(count);
            std::iota(dictionary->changedElementIndices_.begin(), dictionary->changedElementIndices_.end(),
                      std::uint32_t{0});
            dictionary->deferredContext_ = sharedContext();
        }
        return context_.map(std::move(dictionary));
    }
    }
    return nullptr;
}

void DiffTreeBuilder::takeOverStagingState(const DiffItem& container, DiffItem& child) {
    // Every item below a value on one side only is staged as that value is (it is staged only as a whole), so a
    // child built late takes the state that staging the container would have given it.
    // A wrapper's state reaches the item it wraps, as staging it would.
    for (DiffItem* item = &child; item != nullptr; item = item->wrappedItem().get()) {
        item->isStaged_ = container.isStaged_;
        // An item without changed children has no staged descendants, even when it is staged
        // itself.
        item->containsStagedDescendants_ = container.isStaged_ && !item->changedChildItems().isEmpty();
    }
}

// Expects both values to be of the same kind, as the target's kind decides for both. Text and
// bytes come from the target for both sides; options and kept texts come from each side.
std::shared_ptr<DiffItem> DiffTreeBuilder::buildEqual(const PropertyList& source, const PropertyList& target,
                                                      const ItemPath& path) {
    switch (target.kind()) {
    case PropertyList::Kind::string: {
        const auto text = *target.asString();
        return StringDiffItem::create(
            Status::equal, path, text, text,
            Delta<StringDiffItem::Options>::transition(source.stringOptions(), target.stringOptions()),
            DiffItem::KeptTexts::of(source, target), context_);
    }
    case PropertyList::Kind::data: {
        auto bytes = bytesOf(target);
        return DataDiffItem::create(Status::equal, path, bytes, bytes, DiffItem::KeptTexts::of(source, target),
                                    context_);
    }
    case PropertyList::Kind::array: {
        // The children of an unchanged value are built when first asked for: staging and writing never ask, and
        // a large font is mostly unchanged.
        auto array = ArrayDiffItem::make(
            Status::equal, path, {}, false,
            Delta<ArrayDiffItem::Options>::transition(source.arrayOptions(), target.arrayOptions()));
        // The order of the pair matters: writeAsRead takes first for the source side and second
        // for the target side, so swapping them would write one version with the other's text.
        array->readValues_ = std::make_unique<const std::pair<PropertyList, PropertyList>>(source, target);
        // Set for empty arrays too, unlike in buildOneSided. The changed indices stay empty, as
        // nothing below an equal value is a change.
        array->deferredContext_ = sharedContext();
        return context_.map(std::move(array));
    }
    case PropertyList::Kind::dictionary: {
        // The key order, like the entries, is read when first asked for: writing an unchanged value needs neither.
        auto dictionary = DictionaryDiffItem::make(
            Status::equal, path, {}, Delta<DictionaryDiffItem::Order>::transition(std::nullopt, std::nullopt),
            Delta<DictionaryDiffItem::Options>::transition(source.dictionaryOptions(), target.dictionaryOptions()));
        dictionary->readValues_ = std::make_unique<const std::pair<PropertyList, PropertyList>>(source, target);
        dictionary->deferredContext_ = sharedContext();
        return context_.map(std::move(dictionary));
    }
    }
    return nullptr;
}

// Deferred items need a context that outlasts the builder. It is copied at the first request and
// then shared by the containers this builder defers, so a tree without such containers makes no
// copy.
const std::shared_ptr<const DiffItem::Context>& DiffTreeBuilder::sharedContext() {
    if (!sharedContext_) {
        sharedContext_ = std::make_shared<const DiffItem::Context>(context_);
    }
    return sharedContext_;
}

// Builds one level only: containers among the children are deferred in turn. The array must have
// both readValues_ and deferredContext_, as buildOneSided and buildEqual set them.
void DiffTreeBuilder::buildDeferredChildren(ArrayDiffItem& array) {
    DiffTreeBuilder builder(array.deferredContext_);
    const auto& [source, target] = *array.readValues_;
    if (array.status() != Status::equal) {
        // For a one-sided value both halves of the pair are the same, so the target also yields
        // the elements of a deleted array.
        const auto elements = target.elements();
        const auto status = array.status();
        ArrayDiffItem::Items items;
        items.reserve(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto position = static_cast<std::int64_t>(i);
            // A child's path names the side it exists on: the third element of a deleted array
            // gets source position 2, that of an added array target position 2. buildArrayUpdate
            // marks the halves of a replacement in the same way.
            const auto index = status == Status::deleted ? Index::source(position) : Index::target(position);
            items.push_back(builder.buildOneSided(elements[i], status, array.itemPath().appending(index)));
            array.adopt(*items.back());
            // The array may have been staged before its children were first asked for, so the
            // state is copied as each child is made.
            takeOverStagingState(array, *items.back());
        }
        // The changed indices are left alone, as buildOneSided filled them to match these items
        // one for one.
        array.items_ = std::move(items);
        return;
    }
    const auto sourceElements = source.elements();
    const auto targetElements = target.elements();
    ArrayDiffItem::Items items;
    items.reserve(targetElements.size());
    for (std::size_t i = 0; i < targetElements.size(); ++i) {
        // Should the source have fewer elements, the target's element is paired with itself, which
        // keeps the index in range and shows no difference in options.
        const auto& sourceElement = i < sourceElements.size() ? sourceElements[i] : targetElements[i];
        items.push_back(builder.buildEqual(sourceElement, targetElements[i],
                                           array.itemPath().appending(Index::shared(static_cast<std::int64_t>(i)))));
    }
    for (const auto& child : items) {
        // No staging state is handed down here, as unchanged children have no change to stage.
        array.adopt(*child);
    }
    array.items_ = std::move(items);
}

void DiffTreeBuilder::buildDeferredChildren(DictionaryDiffItem& dictionary) {
    DiffTreeBuilder builder(dictionary.deferredContext_);
    const auto& [source, target] = *dictionary.readValues_;
    // Fills in the key order that was left out when the dictionary was made. It is done ahead of
    // the status test because both branches need it.
    dictionary.order_ = Delta<DictionaryDiffItem::Order>::transition(source.order(), target.order());
    if (dictionary.status() != Status::equal) {
        DictionaryDiffItem::Elements elements;
        elements.reserve(target.count());
        for (const auto& entry : target.entries()) {
            auto child = builder.buildOneSided(entry.value, dictionary.status(),
                                               dictionary.itemPath().appending(entry.key.string()));
            dictionary.adopt(*child);
            takeOverStagingState(dictionary, *child);
            elements.emplace_back(entry.key, DictionaryDiffItem::Value::single(std::move(child)));
        }
        dictionary.elements_ = std::move(elements);
        // Has to follow the assignment, as the keys are taken from the dictionary itself.
        dictionary.indexKeys();
        return;
    }
    const auto entries = target.entries();
    const auto sourceEntries = source.entries();
    DictionaryDiffItem::Elements elements;
    elements.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // Both sides of an equal dictionary nearly always list their keys alike; look up only when not.
        const auto* sourceValue = i < sourceEntries.size() && sourceEntries[i].key == entry.key
                                      ? &sourceEntries[i].value
                                      : source.find(entry.key.text());
        // A key the source does not have pairs the target's value with itself, so the child shows
        // no difference in options.
        elements.emplace_back(entry.key, DictionaryDiffItem::Value::single(
                                             builder.buildEqual(sourceValue ? *sourceValue : entry.value, entry.value,
                                                                dictionary.itemPath().appending(entry.key.string()))));
    }
    for (const auto& element : elements) {
        dictionary.adopt(*element.second.source());
    }
    dictionary.elements_ = std::move(elements);
    dictionary.indexKeys();
}

std::shared_ptr<DiffItem> DiffTreeBuilder::buildDictionaryUpdate(const PropertyList::Diff::UpdatedValue& update,
                                                                 const ItemPath& path) {
    const auto entries = update.entries();
    DictionaryDiffItem::Elements elements;
    elements.reserve(entries.size());
    bool changed = false;
    for (const auto& [key, element] : entries) {
        auto built = build(element.diff, path.appending(key.string()));
        // A dictionary has no positions to tell the halves apart, so removal and insertion stay
        // together under their key.
        if (built.insert) {
            changed = true;
            elements.emplace_back(
                key, DictionaryDiffItem::Value::replacement(std::move(built.item), std::move(built.insert)));
        } else {
            changed = changed || built.item->status() != Status::equal;
            elements.emplace_back(key, DictionaryDiffItem::Value::single(std::move(built.item)));
        }
    }
    // The status follows from the entries alone. Key order and options are handed on beside it, so
    // a change in just those leaves the status equal.
    auto dictionary = DictionaryDiffItem::make(changed ? Status::modified : Status::equal, path, std::move(elements),
                                               *update.order(), *update.dictionaryOptions());
    // Must be set before the dictionary is moved into the mapping below.
    dictionary->partial_ = update.isPartial();
    return context_.map(std::move(dictionary));
}

// Items follow the order of the update's elements. A moved element comes as two records with the
// same pair of positions, which are linked once the second is met; a split replacement can add two
// items for one element.
std::shared_ptr<DiffItem> DiffTreeBuilder::buildArrayUpdate(const PropertyList::Diff::UpdatedValue& update,
                                                            const ItemPath& path) {
    const auto elements = update.elements();
    ArrayDiffItem::Items items;
    items.reserve(elements.size());
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::size_t, MoveKeyHash> waiting;
    bool containsMoves = false;
    bool changed = false;

    for (const auto& element : elements) {
        const auto& component = element.path.back();
        const auto childPath = path.appending(component);
        const auto* index = component.indexValue();

        // Tested before build is called, so the call further down never returns an insert that
        // would be lost.
        if (element.diff.kind() == PropertyList::Diff::Kind::replacement &&
            !replacesInPlace(*element.diff.replacementSource(), *element.diff.replacementTarget())) {
            // A value replaced by one of another kind is a removal at its old position and an insertion at its
            // new one, each with a path of its own, so that restoring staging by path can tell them apart. Of a
            // moved replacement each record contributes only the half at its own position: the element is
            // written once in every version, and the replacement carries no move.
            const auto source = index ? index->sourcePosition() : std::nullopt;
            const auto target = index ? index->targetPosition() : std::nullopt;
            // Without a move both conditions hold and both halves are added. For a replacement
            // moved from 1 to 4, the record on the source side adds only the removal at source
            // position 1, and the one on the target side only the insertion at target position 4.
            if (element.move != DeltaSide::target) {
                items.push_back(buildOneSided(*element.diff.replacementSource(), Status::deleted,
                                              source ? path.appending(Index::source(*source)) : childPath));
            }
            if (element.move != DeltaSide::source) {
                items.push_back(buildOneSided(*element.diff.replacementTarget(), Status::added,
                                              target ? path.appending(Index::target(*target)) : childPath));
            }
            changed = true;
            continue;
        }

        auto built = build(element.diff, childPath);
        auto item = std::move(built.item);
        changed = changed || item->status() != Status::equal;
        // Only a shared index has both positions, so the dereferences below depend on this check.
        if (element.move && index && index->kind() == Index::Kind::shared) {
            const std::pair key{*index->sourcePosition(), *index->targetPosition()};
            // For a move from 1 to 4 the first record waits under the key (1, 4) with its place in
            // items. The second finds it there, and only then do both get a side and a
            // counterpart; a record whose partner never comes stays an ordinary item.
            if (const auto found = waiting.find(key); found != waiting.end()) {
                // This refers into items and is good only until the push_back below, which may
                // reallocate, since split replacements can outgrow the reserved size. That is also
                // why waiting stores a place and not a reference.
                auto& partner = items[found->second];
                item->moveSide_ = *element.move;
                partner->moveSide_ = opposite(*element.move);
                item->moveCounterpart_ = partner;
                partner->moveCounterpart_ = item;
                containsMoves = true;
                // Removing the key lets a later record with the same positions begin a new pair.
                waiting.erase(found);
            } else {
                waiting.emplace(key, items.size());
            }
        }
        items.push_back(std::move(item));
    }
    // A move alone makes the array modified, even when both halves are equal in content.
    const auto status = containsMoves || changed ? Status::modified : Status::equal;
    return ArrayDiffItem::create(status, path, std::move(items), containsMoves, *update.arrayOptions(), context_);
}

} // namespace quorvel
