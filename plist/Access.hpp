#pragma once

// Word-level access to values for the parser, writer, comparison and difference (private to this layer).

#include "plist/PropertyList.hpp"
#include "plist/Storage.hpp"

#include <type_traits>

namespace quorvel::detail {

static_assert(sizeof(PropertyList) == 8 && std::is_standard_layout_v<PropertyList>);
static_assert(sizeof(PropertyList::Key) == 8 && std::is_standard_layout_v<PropertyList::Key>);
static_assert(sizeof(PropertyList::Entry) == 16 && std::is_standard_layout_v<PropertyList::Entry>);
static_assert(sizeof(ByteString) == 8);

struct PropertyListAccess {
    static std::uint64_t word(const PropertyList& value) noexcept { return value.word_; }
    static std::uint64_t word(const PropertyList::Key& key) noexcept { return key.word_; }
    static std::uint64_t word(const ByteString& string) noexcept { return string.word_; }
    static std::uint64_t& wordRef(PropertyList& value) noexcept { return value.word_; }

    /// Takes over one ownership of `word`.
    static PropertyList adopt(std::uint64_t word) noexcept { return PropertyList(word, PropertyList::Adopt{}); }
    static PropertyList::Key adoptKey(std::uint64_t word) noexcept {
        return PropertyList::Key(word, PropertyList::Key::Adopt{});
    }
    static ByteString adoptString(std::uint64_t word) noexcept { return ByteString(word, ByteString::Adopt{}); }

    /// Adds an ownership of `word` and wraps it.
    static PropertyList retain(std::uint64_t word) noexcept {
        if (wordOwnsStorage(word)) {
            retainWord(word);
        }
        return adopt(word);
    }
    static ByteString retainString(std::uint64_t word) noexcept {
        if (wordOwnsStorage(word)) {
            retainWord(word);
        }
        return adoptString(withOptions(word, 0));
    }

    /// Views of words stored contiguously in a block as values.
    static const PropertyList* values(const std::uint64_t* words) noexcept {
        return reinterpret_cast<const PropertyList*>(words);
    }
    static const PropertyList::Entry* entries(const std::uint64_t* words) noexcept {
        return reinterpret_cast<const PropertyList::Entry*>(words);
    }
    /// The key of a dictionary's value, which is stored right after its key.
    static const PropertyList::Key& keyOfValue(const PropertyList* value) noexcept {
        return reinterpret_cast<const PropertyList::Entry*>(reinterpret_cast<const std::uint64_t*>(value) - 1)->key;
    }
};

using Access = PropertyListAccess;

} // namespace quorvel::detail
