// Equality and hashing of values: with formatting (==, hash) and by value alone (valueEquals, plainHash).

#include "plist/Access.hpp"
#include "plist/Comparison.hpp"

#include <cstring>

namespace quorvel {

using namespace detail;

namespace detail {

namespace {

// The result depends on the order of calls, because the old seed is shifted and added in before
// the XOR. Hashing a, then b gives a different seed from b, then a, which arrays and key orders
// rely on. Unsigned overflow simply wraps.
std::size_t mix(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hashBytes(std::string_view bytes) noexcept {
    return std::hash<std::string_view>{}(bytes);
}

// For a data block, `count` is the length in bytes. The view borrows the block's storage, so it
// must not outlive the block.
std::string_view bytesOf(const std::uint64_t& word) noexcept {
    const BlockHeader* block = blockOf(word);
    return {reinterpret_cast<const char*>(blockBytes(block)), block->count};
}

/// The value under `key` in a dictionary block, searching from `hint` first.
const std::uint64_t* lookup(const BlockHeader* block, std::string_view key, std::size_t hint) noexcept {
    const auto* words = dictionaryWords(block);
    const std::size_t count = block->count;
    // Keys and values alternate, so entry 2 has its key at words[4] and its value at words[5].
    // Callers rely on that layout to reach the key as `value[-1]`. When both dictionaries hold
    // their entries in the same order, the hint hits every time and a whole comparison stays
    // linear.
    if (hint < count && stringOf(words[2 * hint]) == key) {
        return words + 2 * hint + 1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (stringOf(words[2 * i]) == key) {
            return words + 2 * i + 1;
        }
    }
    return nullptr;
}

template <bool withFormatting> bool equalWords(std::uint64_t a, std::uint64_t b) noexcept;

/// Keys of the same text; with formatting also written alike (quoting, escapes), since a key is written as read.
template <bool withFormatting> bool equalKeys(std::uint64_t a, std::uint64_t b) noexcept {
    // By value alone, only the ASCII marks are compared, since the caller found the entry by its
    // text and so has already matched that. A call on keys that were not looked up first would
    // miss a difference in text.
    return withFormatting ? equalWords<true>(a, b) : stringIsASCII(a) == stringIsASCII(b);
}

// Entry order is ignored here. With equal counts, finding each left key on the right is enough,
// provided no key repeats within a block: {a, b} against {a, c} fails when b is looked up.
template <bool withFormatting> bool equalDictionaries(std::uint64_t a, std::uint64_t b) noexcept {
    const BlockHeader* left = blockOf(a);
    const BlockHeader* right = blockOf(b);
    if (left->count != right->count) {
        return false;
    }
    const auto* leftWords = dictionaryWords(left);
    const std::size_t count = left->count;
    if (count > 32) {
        // Large dictionaries: pair keys through an index of the right side.
        const DictionaryIndex index(right);
        for (std::size_t i = 0; i < count; ++i) {
            const auto* value = index.find(stringOf(leftWords[2 * i]));
            if (!value || !equalKeys<withFormatting>(leftWords[2 * i], value[-1]) ||
                !equalWords<withFormatting>(leftWords[2 * i + 1], *value)) {
                return false;
            }
        }
        return true;
    }
    // Up to 32 entries are searched directly, without building an index. Passing `i` as the hint
    // tries the same position on the right first.
    for (std::size_t i = 0; i < count; ++i) {
        const auto* value = lookup(right, stringOf(leftWords[2 * i]), i);
        if (!value || !equalKeys<withFormatting>(leftWords[2 * i], value[-1]) ||
            !equalWords<withFormatting>(leftWords[2 * i + 1], *value)) {
            return false;
        }
    }
    return true;
}

/// The values of a source's repeated keys (written back as read) agree, or neither records them.
bool equalRepeatedValues(std::uint64_t a, std::uint64_t b) noexcept {
    const auto* left = repeatedEntryValues(blockOf(a));
    const auto* right = repeatedEntryValues(blockOf(b));
    if (!left || !right) {
        // With at least one side null, the pointers are equal only when both are, so a recorded
        // set never matches a missing one.
        return left == right;
    }
    // The orders are equal (checked first), so both hold as many values.
    const auto count = dictionaryHeader(blockOf(a))->orderCount;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!equalWords<true>(left[i], right[i])) {
            return false;
        }
    }
    return true;
}

// Recurses through arrays and dictionaries, carrying the same mode all the way down. Whatever
// makes two values equal here must also give them equal results in `hashWord` for that mode.
template <bool withFormatting> bool equalWords(std::uint64_t a, std::uint64_t b) noexcept {
    // Identical words are the same value or share one block, so nothing below them needs visiting.
    if (a == b) {
        return true;
    }
    const auto tagA = tagOf(a);
    const auto tagB = tagOf(b);
    // Tags up to `WordTag::string` all count as strings, so this test must precede the tag
    // comparison below. Otherwise two strings with the same text but different tags would be
    // unequal.
    const bool stringA = tagA <= WordTag::string;
    const bool stringB = tagB <= WordTag::string;
    if (stringA || stringB) {
        if (!(stringA && stringB)) {
            return false;
        }
        if (withFormatting && (optionsOf(a) != optionsOf(b) || verbatimOf(a) != verbatimOf(b))) {
            return false;
        }
        // The ASCII mark counts even by value alone, so the same text with different marks is
        // unequal in both modes.
        return stringIsASCII(a) == stringIsASCII(b) && stringOf(a) == stringOf(b);
    }
    if (tagA != tagB) {
        return false;
    }
    if (withFormatting && optionsOf(a) != optionsOf(b)) {
        return false;
    }
    switch (tagA) {
    case WordTag::data:
        return bytesOf(a) == bytesOf(b) && (!withFormatting || verbatimOf(a) == verbatimOf(b));
    case WordTag::array: {
        const BlockHeader* left = blockOf(a);
        const BlockHeader* right = blockOf(b);
        if (left->count != right->count) {
            return false;
        }
        const auto* leftWords = arrayWords(left);
        const auto* rightWords = arrayWords(right);
        for (std::uint32_t i = 0; i < left->count; ++i) {
            if (!equalWords<withFormatting>(leftWords[i], rightWords[i])) {
                return false;
            }
        }
        return true;
    }
    case WordTag::dictionary:
        if (!equalDictionaries<withFormatting>(a, b)) {
            return false;
        }
        if constexpr (withFormatting) {
            // The order check must come first: `equalRepeatedValues` takes its loop count from `a`
            // alone and reads both sides up to it.
            return equalOrders(a, b) && equalRepeatedValues(a, b);
        }
        return true;
    default:
        return false;
    }
}

// The hash may leave out things that equality checks, such as the ASCII mark, verbatim text and
// repeated values; that only adds collisions. It must never mix in something equality ignores, or
// equal values would hash differently.
template <bool withFormatting> std::size_t hashWord(std::uint64_t word) noexcept {
    const auto tag = tagOf(word);
    if (tag <= WordTag::string) {
        std::size_t seed = mix(0, hashBytes(stringOf(word)));
        return withFormatting ? mix(seed, optionsOf(word)) : seed;
    }
    const BlockHeader* block = blockOf(word);
    switch (tag) {
    case WordTag::data:
        // The starting seeds 1, 2 and 3 keep data, arrays and dictionaries apart, even when they
        // are empty.
        return mix(mix(1, block->count), hashBytes(bytesOf(word)));
    case WordTag::array: {
        std::size_t seed = mix(2, block->count);
        const auto* words = arrayWords(block);
        for (std::uint32_t i = 0; i < block->count; ++i) {
            seed = mix(seed, hashWord<withFormatting>(words[i]));
        }
        return withFormatting ? mix(seed, optionsOf(word)) : seed;
    }
    case WordTag::dictionary: {
        // Order-independent over the entries.
        std::size_t sum = 0;
        const auto* words = dictionaryWords(block);
        for (std::uint32_t i = 0; i < block->count; ++i) {
            // Each key is mixed with its own value before the sum, so swapping the values of two
            // keys changes the terms. Addition then makes the entry order irrelevant, as
            // `equalDictionaries` requires.
            sum += mix(hashBytes(stringOf(words[2 * i])), hashWord<withFormatting>(words[2 * i + 1]));
        }
        std::size_t seed = mix(mix(3, block->count), sum);
        if (withFormatting) {
            // Mixing in the flag separates a dictionary with a recorded but empty order from one
            // with none, which `equalOrders` also treats as different.
            seed = mix(seed, (block->flags & dictionaryHasOrder) ? 1 : 0);
            if (block->flags & dictionaryHasOrder) {
                forEachOrderText(word, [&](std::string_view text) { seed = mix(seed, hashBytes(text)); });
            }
            seed = mix(seed, optionsOf(word));
        }
        return seed;
    }
    default:
        return 0;
    }
}

} // namespace

// Compares the recorded key orders position by position, by text and ASCII mark but not by how the
// keys are written. Two dictionaries without a recorded order agree.
bool equalOrders(std::uint64_t a, std::uint64_t b) noexcept {
    const BlockHeader* left = blockOf(a);
    const BlockHeader* right = blockOf(b);
    const bool leftHas = left->flags & dictionaryHasOrder;
    const bool rightHas = right->flags & dictionaryHasOrder;
    if (leftHas != rightHas) {
        return false;
    }
    if (!leftHas) {
        return true;
    }
    const OrderView leftOrder(left);
    const OrderView rightOrder(right);
    if (leftOrder.count != rightOrder.count) {
        return false;
    }
    for (std::size_t i = 0; i < leftOrder.count; ++i) {
        const auto& x = leftOrder.word(i);
        const auto& y = rightOrder.word(i);
        if (stringIsASCII(x) != stringIsASCII(y) || stringOf(x) != stringOf(y)) {
            return false;
        }
    }
    return true;
}

bool equalWithFormatting(std::uint64_t a, std::uint64_t b) noexcept {
    return equalWords<true>(a, b);
}
bool equalByValue(std::uint64_t a, std::uint64_t b) noexcept {
    return equalWords<false>(a, b);
}
std::size_t hashWithFormatting(std::uint64_t word) noexcept {
    return hashWord<true>(word);
}
std::size_t hashByValue(std::uint64_t word) noexcept {
    return hashWord<false>(word);
}

// The index keeps a pointer into the block, so the block must outlive it. It stores entry numbers,
// not word offsets.
DictionaryIndex::DictionaryIndex(const BlockHeader* block) : words_(dictionaryWords(block)) {
    index_.reserve(block->count);
    for (std::uint32_t i = 0; i < block->count; ++i) {
        index_.emplace(stringOf(words_[2 * i]), i);
    }
}

const std::uint64_t* DictionaryIndex::find(std::string_view key) const noexcept {
    const auto found = index_.find(key);
    // Entry 3 yields words_ + 7, with its key just before it at words_ + 6, the same contract as
    // `lookup`.
    return found == index_.end() ? nullptr : words_ + 2 * found->second + 1;
}

} // namespace detail

// Formatting counts, so lists with the same content but different quoting are unequal here and may
// still satisfy `valueEquals`.
bool operator==(const PropertyList& a, const PropertyList& b) noexcept {
    return equalWithFormatting(Access::word(a), Access::word(b));
}

bool PropertyList::valueEquals(const PropertyList& other) const noexcept {
    return equalByValue(word_, other.word_);
}
// Pairs with `==`. Lists that are merely `valueEquals` can differ in this hash, so a container
// using that equality needs `plainHash`.
std::size_t PropertyList::hash() const noexcept {
    return hashWithFormatting(word_);
}
std::size_t PropertyList::plainHash() const noexcept {
    return hashByValue(word_);
}

} // namespace quorvel
