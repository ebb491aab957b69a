/*
 * Builds, reads and edits property list values that are each one tagged word: a short string sits
 * in the word itself, anything longer in a counted block that copies share. The factories measure
 * the nesting depth first, then allocate a block and fill it with child words that each carry
 * their own reference. Dictionary entries are stored in the order they are written, and block
 * flags tell whether an order was recorded and whether it needs its own list, which decides how
 * find may search. Edits check the depth, call makeUnique, and only then touch the block, through
 * replaceSlot or resizeContainer. Both makeUnique and resizeContainer can move the contents to a
 * new block, so block and word pointers must be fetched again after them.
 */
#include "plist/PropertyList.hpp"

#include "plist/Access.hpp"
#include "plist/PropertyListNumber.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "foundation/Precondition.hpp"

namespace quorvel {

using namespace detail;

namespace {

// Depth 512 still passes and 513 throws. Callers run this before they allocate or change anything,
// so a refusal leaks nothing and leaves the value as it was.
void checkDepth(int depth) {
    if (depth > PropertyList::maximumNestingDepth) {
        throw std::length_error("property list nested deeper than " +
                                std::to_string(PropertyList::maximumNestingDepth) + " levels");
    }
}

// Takes one more reference and hands back the same word, so a copied word can be stored in a
// single expression. A word that owns no storage, such as a short string, passes through
// unchanged.
std::uint64_t retained(std::uint64_t word) noexcept {
    if (wordOwnsStorage(word)) {
        retainWord(word);
    }
    return word;
}

// The counterpart of retained: gives up one reference. The word must not be used afterwards unless
// someone else still holds one.
void released(std::uint64_t word) noexcept {
    if (wordOwnsStorage(word)) {
        releaseWord(word);
    }
}

// The word is taken by reference because the text of a short string lies inside the word; a view
// made from a by-value parameter would dangle on return.
std::string_view keyText(const std::uint64_t& word) noexcept {
    return stringOf(word);
}

/// An owned string word for `word` with `options`; a kept source text is dropped, since it would override them.
std::uint64_t stringWordWithOptions(std::uint64_t word, std::uint8_t options) {
    // In both branches the caller gets a reference of its own, and the one held by the word passed
    // in stays untouched.
    if (!verbatimOf(word).empty()) {
        return makeStringWord(stringOf(word), stringIsASCII(word), options);
    }
    return withOptions(retained(word), options);
}

/// A heap dictionary block of `count` entries and `orderCount` order words; entries and order uninitialised.
BlockHeader* allocateDictionary(std::size_t count, std::size_t orderCount) {
    // Each entry takes 16 bytes, a key word and a value word, and each order word 8. Two entries
    // with three order words need 32 + 24 = 56 bytes behind the header.
    BlockHeader* block = allocateHeapBlock(sizeof(DictionaryHeader) + 16 * count + 8 * orderCount);
    block->count = static_cast<std::uint32_t>(count);
    auto* header = reinterpret_cast<DictionaryHeader*>(block + 1);
    header->orderCount = static_cast<std::uint32_t>(orderCount);
    header->orderFlags = 0;
    return block;
}

std::uint64_t* mutableDictionaryWords(BlockHeader* block) noexcept {
    return const_cast<std::uint64_t*>(dictionaryWords(block));
}
std::uint64_t* mutableArrayWords(BlockHeader* block) noexcept {
    return const_cast<std::uint64_t*>(arrayWords(block));
}

/// Frees a uniquely owned heap block whose children have been handed on elsewhere.
void freeBlockShell(BlockHeader* block) noexcept {
    // The children are deliberately not released here: their words were copied bit by bit into
    // another block, which now holds those references.
    std::free(heapPrefix(block));
}

} // namespace

// MARK: - Making values

PropertyList::PropertyList(const ByteString& string, StringOptions options)
    : SharedWord(stringWordWithOptions(Access::word(string), options.rawValue())) {}

PropertyList PropertyList::data(std::span<const std::uint8_t> bytes) {
    return Access::adopt(makeHeapBytes(
        WordTag::data, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false, 0));
}

// The block records one level more than its deepest element, so an empty array has depth 1.
// Keeping the depth in the block spares later edits a walk over the whole value.
PropertyList PropertyList::array(std::span<const PropertyList> elements, ArrayOptions options) {
    int depth = 0;
    for (const auto& element : elements) {
        depth = std::max(depth, depthOf(Access::word(element)));
    }
    // Must come before the allocation, since a throw after it would lose the block.
    checkDepth(depth + 1);
    BlockHeader* block = allocateHeapBlock(8 * elements.size());
    block->count = static_cast<std::uint32_t>(elements.size());
    block->depth = static_cast<std::uint16_t>(depth + 1);
    auto* words = mutableArrayWords(block);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The caller's span keeps its own references, so the array needs one more for each
        // element.
        words[i] = retained(Access::word(elements[i]));
    }
    return Access::adopt(makeBlockWord(block, WordTag::array, options.rawValue(), false));
}

namespace {

/// Builds a heap dictionary from unique entries in the order they are to be written.
PropertyList makeDictionary(std::span<const PropertyList::Entry* const> ordered, bool hasOrder,
                            const std::vector<ByteString>* irregularOrder, std::uint8_t options) {
    // Only the values count towards the depth, as keys are strings.
    int depth = 0;
    for (const auto* entry : ordered) {
        depth = std::max(depth, depthOf(Access::word(entry->value)));
    }
    checkDepth(depth + 1);
    // A null list means the stored keys already tell the whole order, so no extra words are set
    // aside.
    const std::size_t orderCount = irregularOrder ? irregularOrder->size() : 0;
    BlockHeader* block = allocateDictionary(ordered.size(), orderCount);
    block->depth = static_cast<std::uint16_t>(depth + 1);
    // The irregular flag must agree with the order words allocated above, because readers use it
    // to choose between the separate list and the entry keys.
    block->flags = static_cast<std::uint16_t>((hasOrder ? dictionaryHasOrder : 0) |
                                              (irregularOrder ? dictionaryIrregularOrder : 0));
    auto* words = mutableDictionaryWords(block);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        words[2 * i] = retained(Access::word(ordered[i]->key));
        words[2 * i + 1] = retained(Access::word(ordered[i]->value));
    }
    // The order words follow directly behind the entries: with two entries the first one is word
    // 4. makeUnique relies on this to copy entries and order in one piece.
    for (std::size_t i = 0; i < orderCount; ++i) {
        words[2 * ordered.size() + i] = retained(Access::word((*irregularOrder)[i]));
    }
    return Access::adopt(makeBlockWord(block, WordTag::dictionary, options, false));
}

} // namespace

PropertyList PropertyList::dictionary(std::initializer_list<std::pair<Key, PropertyList>> pairs,
                                      DictionaryOptions options) {
    return dictionary(std::vector<std::pair<Key, PropertyList>>(pairs), options);
}

// The order is taken from the literal as written, repeats included. For a, b, a the entries become
// a (with the last value) and b, while the order keeps all three names and is therefore stored as
// irregular.
PropertyList PropertyList::dictionary(const std::vector<std::pair<Key, PropertyList>>& pairs,
                                      DictionaryOptions options) {
    std::vector<Entry> entries;
    std::vector<ByteString> literalOrder;
    bool ascending = true;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto& key = pairs[i].first;
        const auto& value = pairs[i].second;
        literalOrder.push_back(key.string());
        // Strictly ascending is required, so a repeated neighbour also clears the flag and the
        // repeat is kept in the recorded order.
        if (i > 0 && !(literalOrder[i - 1] < literalOrder[i])) {
            ascending = false;
        }
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
        if (found != entries.end()) {
            found->value = value;
        } else {
            entries.push_back(Entry{key, value});
        }
    }
    // Ascending keys need no record, because a dictionary without an order is written that way
    // anyway.
    if (ascending) {
        return dictionary(entries, std::nullopt, options);
    }
    return dictionary(entries, std::move(literalOrder), options);
}

PropertyList PropertyList::dictionary(std::span<const Entry> entries, std::optional<std::vector<ByteString>> order,
                                      DictionaryOptions options) {
    // Unique keys: a repeated key keeps its first place and takes the last value.
    std::vector<Entry> unique;
    // The list must be complete before pointers into it are gathered below, since growing it could
    // move the entries.
    unique.reserve(entries.size());
    for (const auto& entry : entries) {
        auto found = std::find_if(unique.begin(), unique.end(), [&](const Entry& e) { return e.key == entry.key; });
        if (found != unique.end()) {
            found->value = entry.value;
        } else {
            unique.push_back(entry);
        }
    }
    std::vector<Key> keys;
    keys.reserve(unique.size());
    for (const auto& entry : unique) {
        keys.push_back(entry.key);
    }
    // Entries are stored in write order, so reading and writing can go straight through the block
    // without sorting again.
    const auto writeOrder = dictionaryWriteOrder(keys, order);
    std::vector<const Entry*> ordered;
    ordered.reserve(unique.size());
    for (auto index : writeOrder) {
        ordered.push_back(&unique[index]);
    }
    // Without an order the entries come out ascending, and leaving the order flag clear lets find
    // use binary search on them.
    if (!order) {
        return makeDictionary(ordered, false, nullptr, options.rawValue());
    }
    // A regular order names each key once; anything else is kept as read.
    bool regular = order->size() == ordered.size();
    // An order that repeats a key, leaves one out or names an absent one fails here. With keys b
    // and a, the order b, a is regular and costs only a flag, while b, a, b is kept as a list of
    // its own.
    for (std::size_t i = 0; regular && i < ordered.size(); ++i) {
        regular = ordered[i]->key.string() == (*order)[i];
    }
    return makeDictionary(ordered, true, regular ? nullptr : &*order, options.rawValue());
}

// For keys c, a, b and the order b, x, b the result is 2, 1, 0: b comes first, the unknown x and
// the second b add nothing, and the unnamed a and c follow in ascending order.
std::vector<std::size_t> PropertyList::dictionaryWriteOrder(std::span<const Key> keys,
                                                            const std::optional<std::vector<ByteString>>& order) {
    std::vector<std::size_t> result;
    result.reserve(keys.size());
    std::vector<bool> written(keys.size(), false);
    if (order) {
        // Small dictionaries are searched directly; large ones through a hash index.
        std::unordered_map<std::string_view, std::size_t> index;
        if (keys.size() > 16) {
            index.reserve(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                // The views point into the keys, which must stay in place while the index lives. A
                // repeated key keeps its first position, just as the direct search stops at the
                // first match.
                index.emplace(keys[i].text(), i);
            }
        }
        for (const auto& name : *order) {
            // The key count serves as the mark for not found, since no valid position reaches it.
            std::size_t position = keys.size();
            if (keys.size() > 16) {
                if (auto found = index.find(name.value()); found != index.end()) {
                    position = found->second;
                }
            } else {
                for (std::size_t i = 0; i < keys.size(); ++i) {
                    if (keys[i].text() == name.value()) {
                        position = i;
                        break;
                    }
                }
            }
            // The written mark drops later mentions of a key, so each position enters the result
            // once.
            if (position < keys.size() && !written[position]) {
                written[position] = true;
                result.push_back(position);
            }
        }
    }
    // Everything before this point follows the given order and must stay out of the sort below.
    const std::size_t mentioned = result.size();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!written[i]) {
            result.push_back(i);
        }
    }
    std::sort(result.begin() + static_cast<std::ptrdiff_t>(mentioned), result.end(),
              [&](std::size_t a, std::size_t b) { return keys[a].string() < keys[b].string(); });
    return result;
}

// MARK: - Reading

PropertyList::Kind PropertyList::kind() const noexcept {
    switch (tagOf(word_)) {
    case WordTag::inlineString:
    case WordTag::string:
        return Kind::string;
    case WordTag::data:
        return Kind::data;
    case WordTag::array:
        return Kind::array;
    case WordTag::dictionary:
        return Kind::dictionary;
    }
    // Reached only by a tag outside the listed ones.
    return Kind::string;
}

std::optional<ByteString> PropertyList::asString() const {
    if (!isStringWord(word_)) {
        return std::nullopt;
    }
    return Access::retainString(word_);
}

// A short text is viewed inside this very object, so the view also ends when the object is moved
// or reassigned, not just when shared storage goes away.
std::optional<std::string_view> PropertyList::stringView() const noexcept {
    if (!isStringWord(word_)) {
        return std::nullopt;
    }
    return stringOf(word_);
}

PropertyList::StringOptions PropertyList::stringOptions() const noexcept {
    return isStringWord(word_) ? StringOptions(optionsOf(word_)) : StringOptions();
}

std::string_view PropertyList::keptText() const noexcept {
    return isStringWord(word_) || tagOf(word_) == WordTag::data ? verbatimOf(word_) : std::string_view();
}

std::optional<std::span<const std::uint8_t>> PropertyList::asData() const noexcept {
    if (tagOf(word_) != WordTag::data) {
        return std::nullopt;
    }
    const BlockHeader* block = blockOf(word_);
    return std::span<const std::uint8_t>(blockBytes(block), block->count);
}

std::optional<std::vector<std::uint8_t>> PropertyList::dataValue() const {
    auto bytes = asData();
    if (!bytes) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

std::optional<std::span<const PropertyList>> PropertyList::asArray() const noexcept {
    if (tagOf(word_) != WordTag::array) {
        return std::nullopt;
    }
    return elements();
}

// The span lies directly over the words of the block and copies nothing. This depends on a
// PropertyList being exactly one word wide.
std::span<const PropertyList> PropertyList::elements() const noexcept {
    if (tagOf(word_) != WordTag::array) {
        return {};
    }
    const BlockHeader* block = blockOf(word_);
    return {Access::values(arrayWords(block)), block->count};
}

PropertyList::ArrayOptions PropertyList::arrayOptions() const noexcept {
    return tagOf(word_) == WordTag::array ? ArrayOptions(optionsOf(word_)) : ArrayOptions();
}

std::optional<std::span<const PropertyList::Entry>> PropertyList::asDictionary() const noexcept {
    if (tagOf(word_) != WordTag::dictionary) {
        return std::nullopt;
    }
    return entries();
}

// Key and value words alternate in the block, so each pair can be read in place as an Entry. A
// change to the members of Entry would break this.
std::span<const PropertyList::Entry> PropertyList::entries() const noexcept {
    if (tagOf(word_) != WordTag::dictionary) {
        return {};
    }
    const BlockHeader* block = blockOf(word_);
    return {Access::entries(dictionaryWords(block)), block->count};
}

PropertyList::DictionaryOptions PropertyList::dictionaryOptions() const noexcept {
    return tagOf(word_) == WordTag::dictionary ? DictionaryOptions(optionsOf(word_)) : DictionaryOptions();
}

// The flag is set for a regular and an irregular order alike; it says that the keys may stand
// unsorted.
bool PropertyList::hasRecordedOrder() const noexcept {
    return tagOf(word_) == WordTag::dictionary && (blockOf(word_)->flags & dictionaryHasOrder);
}

bool PropertyList::isPartial() const noexcept {
    return tagOf(word_) == WordTag::dictionary && (blockOf(word_)->flags & dictionaryPartial);
}

std::optional<std::vector<ByteString>> PropertyList::order() const {
    if (!hasRecordedOrder()) {
        return std::nullopt;
    }
    const BlockHeader* block = blockOf(word_);
    std::vector<ByteString> result;
    // An irregular order can be longer or shorter than the entries, so its own count applies. A
    // regular one is read from the key words, which stand at the even positions.
    if (block->flags & dictionaryIrregularOrder) {
        const auto* words = irregularOrderWords(block);
        const auto count = dictionaryHeader(block)->orderCount;
        result.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            result.push_back(Access::retainString(words[i]));
        }
    } else {
        const auto* words = dictionaryWords(block);
        result.reserve(block->count);
        for (std::uint32_t i = 0; i < block->count; ++i) {
            result.push_back(Access::retainString(words[2 * i]));
        }
    }
    return result;
}

// An inline string has no block, so its length must come from the word before blockOf is tried.
std::size_t PropertyList::count() const noexcept {
    return tagOf(word_) == WordTag::inlineString ? inlineLength(word_) : blockOf(word_)->count;
}

// Searches in one of three ways: through a key index when the block has one, by halving when the
// keys are known to be sorted, and otherwise from front to back. The answer points at the value
// word inside the block.
const PropertyList* PropertyList::find(std::string_view key) const noexcept {
    if (tagOf(word_) != WordTag::dictionary) {
        return nullptr;
    }
    const BlockHeader* block = blockOf(word_);
    const std::uint64_t* words = dictionaryWords(block);
    const std::size_t count = block->count;
    if (const auto* index = dictionaryKeyIndex(block)) {
        const auto* found =
            std::lower_bound(index, index + count, key, [words](std::uint32_t position, std::string_view text) {
                return keyText(words[2 * position]) < text;
            });
        // lower_bound gives the first key not less than the one sought, which may be a different
        // key or the end, so both are ruled out here.
        if (found != index + count && keyText(words[2 * *found]) == key) {
            return Access::values(words + 2 * *found + 1);
        }
        return nullptr;
    }
    // A recorded order may leave the keys unsorted, so such a block is scanned even when it is
    // large. Up to eight keys are scanned as well.
    if (!(block->flags & dictionaryHasOrder) && count > 8) {
        // Without a recorded order the keys stand in ascending byte order.
        std::size_t low = 0;
        std::size_t high = count;
        while (low < high) {
            // The range includes low and excludes high. With ten keys and the match at 7, the
            // middle goes 5, 8, 7.
            const std::size_t middle = low + (high - low) / 2;
            const int order = keyText(words[2 * middle]).compare(key);
            if (order == 0) {
                return Access::values(words + 2 * middle + 1);
            }
            if (order < 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (keyText(words[2 * i]) == key) {
            return Access::values(words + 2 * i + 1);
        }
    }
    return nullptr;
}

const PropertyList* PropertyList::at(std::ptrdiff_t index) const noexcept {
    // A negative index must be refused before the cast below, which would turn it into a huge
    // unsigned number.
    if (tagOf(word_) != WordTag::array || index < 0) {
        return nullptr;
    }
    const BlockHeader* block = blockOf(word_);
    if (static_cast<std::size_t>(index) >= block->count) {
        return nullptr;
    }
    return Access::values(arrayWords(block)) + index;
}

std::optional<PropertyList> PropertyList::operator[](std::string_view key) const {
    const auto* value = find(key);
    return value ? std::optional<PropertyList>(*value) : std::nullopt;
}

std::optional<PropertyList> PropertyList::operator[](std::ptrdiff_t index) const {
    const auto* value = at(index);
    return value ? std::optional<PropertyList>(*value) : std::nullopt;
}

std::optional<std::string_view> PropertyList::stringAt(std::string_view key) const noexcept {
    const auto* value = find(key);
    return value ? value->stringView() : std::nullopt;
}

// MARK: - Editing

namespace {

/// Makes the container block of `word` owned by `word` alone, copying it to the heap when it is shared or lives
/// in an arena.
void makeUnique(std::uint64_t& word) {
    // A sole owner edits in place, and pointers into its block stay valid. In every other case the
    // block changes.
    if (isUniquelyOwned(word)) {
        return;
    }
    const BlockHeader* old = blockOf(word);
    const auto tag = tagOf(word);
    BlockHeader* block;
    std::size_t wordCount;
    if (tag == WordTag::array) {
        block = allocateHeapBlock(8 * old->count);
        wordCount = old->count;
        std::memcpy(mutableArrayWords(block), arrayWords(old), 8 * wordCount);
    } else {
        // The order words are copied along with the entries, since an edit that only replaces a
        // value keeps an irregular order.
        const auto orderCount = dictionaryHeader(old)->orderCount;
        block = allocateDictionary(old->count, orderCount);
        wordCount = 2 * static_cast<std::size_t>(old->count) + orderCount;
        std::memcpy(mutableDictionaryWords(block), dictionaryWords(old), 8 * wordCount);
    }
    // The flags carry the order and partial marks over, so the copy is searched and treated like
    // the original.
    block->count = old->count;
    block->depth = old->depth;
    block->flags = old->flags;
    const std::uint64_t* copied =
        tag == WordTag::array ? arrayWords(block) : static_cast<const std::uint64_t*>(dictionaryWords(block));
    // The raw copy duplicated the words without counting them. The references are taken while the
    // old block is still held, because releasing it first could free the children.
    for (std::size_t i = 0; i < wordCount; ++i) {
        retained(copied[i]);
    }
    const std::uint64_t fresh = makeBlockWord(block, tag, optionsOf(word), false);
    released(word);
    word = fresh;
}

/// Resizes a uniquely owned heap container to `count` elements or entries, keeping the first `keep` slots and
/// dropping an irregular order; the new slots after `insertAt` are opened up, uninitialised.
void resizeContainer(std::uint64_t& word, std::size_t insertAt, std::ptrdiff_t delta) {
    // Handles a delta of 1 or -1 only, as the copies below open or close a single slot. For a
    // removal the caller has already released the words of that slot; for an insertion it must
    // fill the slot before the value is used.
    BlockHeader* old = blockOf(word);
    const auto tag = tagOf(word);
    const std::size_t oldCount = old->count;
    const std::size_t newCount = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(oldCount) + delta);
    const std::size_t stride = tag == WordTag::array ? 1 : 2;
    BlockHeader* block;
    std::uint64_t* to;
    const std::uint64_t* from;
    if (tag == WordTag::array) {
        block = allocateHeapBlock(8 * newCount);
        to = mutableArrayWords(block);
        from = arrayWords(old);
    } else {
        block = allocateDictionary(newCount, 0);
        to = mutableDictionaryWords(block);
        from = dictionaryWords(old);
        // An irregular order is written like the regular order of the stored entries; drop it.
        const auto orderCount = dictionaryHeader(old)->orderCount;
        for (std::size_t i = 0; i < orderCount; ++i) {
            released(irregularOrderWords(old)[i]);
        }
    }
    block->count = static_cast<std::uint32_t>(newCount);
    block->depth = old->depth;
    // No order words were allocated, so the irregular flag has to go. The plain order flag stays,
    // and the keys are still treated as unsorted.
    block->flags = static_cast<std::uint16_t>(old->flags & ~dictionaryIrregularOrder);
    // Inserting at 1 into a dictionary of three moves words 2 to 5 up to 4 to 7 and leaves 2 and 3
    // open. Removing element 1 from an array of four moves words 2 and 3 down to 1 and 2.
    if (delta > 0) {
        std::memcpy(to, from, 8 * stride * insertAt);
        std::memcpy(to + stride * (insertAt + 1), from + stride * insertAt, 8 * stride * (oldCount - insertAt));
    } else {
        std::memcpy(to, from, 8 * stride * insertAt);
        std::memcpy(to + stride * insertAt, from + stride * (insertAt + 1), 8 * stride * (oldCount - insertAt - 1));
    }
    const std::uint64_t fresh = makeBlockWord(block, tag, optionsOf(word), false);
    // Only the shell goes, as the kept children now belong to the new block.
    freeBlockShell(old);
    word = fresh;
}

// Writes into the block, so the container must already be uniquely owned. A child of depth 2 lifts
// an array of depth 1 to 3; the recorded depth does not come down when a deep child is later
// removed.
void raiseDepth(std::uint64_t word, const PropertyList& child) {
    const int depth = depthOf(Access::word(child)) + 1;
    checkDepth(depth);
    BlockHeader* block = blockOf(word);
    block->depth = std::max<std::uint16_t>(block->depth, static_cast<std::uint16_t>(depth));
}

// Hands the reference of the value over to the slot without counting. The value is reset to the
// empty word so that its destructor does not release what the slot now holds. The slot must
// contain a valid word, since its old content is released first.
void replaceSlot(std::uint64_t& slot, PropertyList&& value) {
    released(slot);
    slot = Access::word(value);
    Access::wordRef(value) = 0;
}

} // namespace

void PropertyList::set(const Key& key, PropertyList value) {
    QUORVEL_PRECONDITION(isDictionary(), "set(key:) needs a dictionary");
    // Checked before makeUnique so that a value nested too deep throws with the dictionary
    // unchanged. The same check inside raiseDepth then passes.
    checkDepth(depthOf(Access::word(value)) + 1);
    makeUnique(word_);
    BlockHeader* block = blockOf(word_);
    auto* words = mutableDictionaryWords(block);
    for (std::size_t i = 0; i < block->count; ++i) {
        if (keyText(words[2 * i]) == key.text()) {
            // The depth is read before replaceSlot, which empties the value. Neither the key word
            // nor the recorded order is touched here.
            raiseDepth(word_, value);
            replaceSlot(words[2 * i + 1], std::move(value));
            return;
        }
    }
    // A new key: after the others when an order is recorded, else in ascending place.
    std::size_t position = block->count;
    // Without a recorded order the new key must go to its sorted place, because find halves the
    // range on larger dictionaries of this kind. Adding b to a and c gives position 1.
    if (!(block->flags & dictionaryHasOrder)) {
        const auto text = key.string();
        position = 0;
        while (position < block->count && Access::retainString(words[2 * position]) < text) {
            ++position;
        }
    }
    resizeContainer(word_, position, 1);
    // The resize replaced the block, so the earlier pointers are stale.
    block = blockOf(word_);
    words = mutableDictionaryWords(block);
    words[2 * position] = retained(Access::word(key));
    // The opened slot holds arbitrary bits. Zero is a word without storage, so the release in
    // replaceSlot does nothing.
    words[2 * position + 1] = 0;
    raiseDepth(word_, value);
    replaceSlot(words[2 * position + 1], std::move(value));
}

bool PropertyList::remove(std::string_view key) {
    QUORVEL_PRECONDITION(isDictionary(), "remove(key:) needs a dictionary");
    const auto* found = find(key);
    if (!found) {
        return false;
    }
    // The value of entry p is word 2p + 1, so a match at word 7 gives (7 - 1) / 2 = 3. The
    // position is worked out before makeUnique, which may leave the found pointer in a block this
    // value no longer holds.
    const auto position = static_cast<std::size_t>(
        (reinterpret_cast<const std::uint64_t*>(found) - dictionaryWords(blockOf(word_)) - 1) / 2);
    makeUnique(word_);
    auto* words = mutableDictionaryWords(blockOf(word_));
    // Both references are given up now, because the resize skips this pair and frees the old block
    // without releasing anything.
    released(words[2 * position]);
    released(words[2 * position + 1]);
    resizeContainer(word_, position, -1);
    return true;
}

// Looks first, so an absent key does not cause a copy, and looks again after makeUnique because
// the entry may have moved. Nesting added through the returned pointer is not recorded in the
// depth of this block.
PropertyList* PropertyList::findMutable(std::string_view key) {
    if (!find(key)) {
        return nullptr;
    }
    makeUnique(word_);
    return const_cast<PropertyList*>(find(key));
}

void PropertyList::setElement(std::size_t index, PropertyList value) {
    QUORVEL_PRECONDITION(isArray() && index < count(), "setElement needs an array and a position in it");
    // As in set, the check comes first so that a throw leaves the array alone.
    checkDepth(depthOf(Access::word(value)) + 1);
    makeUnique(word_);
    raiseDepth(word_, value);
    replaceSlot(mutableArrayWords(blockOf(word_))[index], std::move(value));
}

void PropertyList::insert(std::size_t index, PropertyList value) {
    QUORVEL_PRECONDITION(isArray() && index <= count(), "insert needs an array and a position up to its end");
    checkDepth(depthOf(Access::word(value)) + 1);
    makeUnique(word_);
    // An index equal to the count is allowed: the second copy then moves nothing and the open slot
    // is the last one.
    resizeContainer(word_, index, 1);
    auto& slot = mutableArrayWords(blockOf(word_))[index];
    // Gives replaceSlot a word it can release, as the new slot is uninitialised.
    slot = 0;
    raiseDepth(word_, value);
    replaceSlot(slot, std::move(value));
}

void PropertyList::append(PropertyList value) {
    QUORVEL_PRECONDITION(isArray(), "append needs an array");
    insert(count(), std::move(value));
}

void PropertyList::removeElement(std::size_t index) {
    QUORVEL_PRECONDITION(isArray() && index < count(), "removeElement needs an array and a position in it");
    makeUnique(word_);
    // Released before the resize, which leaves this word out of the new block and so would lose
    // its reference.
    released(mutableArrayWords(blockOf(word_))[index]);
    resizeContainer(word_, index, -1);
}

PropertyList* PropertyList::elementMutable(std::size_t index) {
    if (!isArray() || index >= count()) {
        return nullptr;
    }
    // The position is checked above, so a failed lookup never copies a shared array.
    makeUnique(word_);
    return const_cast<PropertyList*>(Access::values(arrayWords(blockOf(word_))) + index);
}

void PropertyList::setStringOptions(StringOptions options) {
    QUORVEL_PRECONDITION(isString(), "setStringOptions needs a string");
    // The new word may share storage with the old one or be made from its text, so the old
    // reference is given up only after it exists.
    const auto fresh = stringWordWithOptions(word_, options.rawValue());
    released(word_);
    word_ = fresh;
}

void PropertyList::setArrayOptions(ArrayOptions options) {
    QUORVEL_PRECONDITION(isArray(), "setArrayOptions needs an array");
    // The options live in the word, not in the block, so nothing is copied and other holders of
    // the same block keep their own options. The reference simply passes to the new word.
    word_ = withOptions(word_, options.rawValue());
}

void PropertyList::setDictionaryOptions(DictionaryOptions options) {
    QUORVEL_PRECONDITION(isDictionary(), "setDictionaryOptions needs a dictionary");
    word_ = withOptions(word_, options.rawValue());
}

// MARK: - Key

PropertyList::Key::Key(const ByteString& string, StringOptions options)
    : SharedWord(stringWordWithOptions(Access::word(string), options.rawValue())) {}

ByteString PropertyList::Key::string() const {
    return Access::retainString(word_);
}
std::string_view PropertyList::Key::text() const noexcept {
    return stringOf(word_);
}
bool PropertyList::Key::isASCII() const noexcept {
    return stringIsASCII(word_);
}
PropertyList::StringOptions PropertyList::Key::options() const noexcept {
    return StringOptions(optionsOf(word_));
}
// Leaves out the options, in step with the equality below: equal keys have equal text and so equal
// hashes.
std::size_t PropertyList::Key::hash() const noexcept {
    return std::hash<std::string_view>{}(text());
}

// The written form does not count, so a quoted and an unquoted key with the same text are the same
// dictionary key.
bool operator==(const PropertyList::Key& a, const PropertyList::Key& b) noexcept {
    return a.isASCII() == b.isASCII() && a.text() == b.text();
}

// MARK: - Errors and configuration

PropertyList::EncodingConfiguration::EncodingConfiguration(std::optional<Indentation> indentation, int level)
    : level_(level) {
    if (!indentation) {
        return;
    }
    // This is the code that Indentation::tabs sets. A space count comes from one byte and ends at
    // 255, so the two cannot collide.
    if (indentation->code_ == 0xFFFF) {
        indentation_ = std::string("\t");
    } else if (indentation->code_ > 0) {
        indentation_ = std::string(indentation->code_, ' ');
    }
}

} // namespace quorvel
