/*
 * Turns text into a single tagged word and reads it back. The constructors pack the bytes and the
 * ASCII flag through makeStringWord, and the accessors decode that word on each call. Hashing,
 * ordering and printing go through value(), so inline and block texts behave alike.
 */
#include "plist/ByteString.hpp"

#include "foundation/DebugText.hpp"

#include "plist/Storage.hpp"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace quorvel {

using namespace detail;

ByteString::ByteString(std::string_view text) : ByteString(text, isAllASCII(text)) {}

ByteString::ByteString(std::string_view text, bool uncheckedIsASCII)
    : SharedWord(makeStringWord(text, uncheckedIsASCII, 0)) {}

std::string_view ByteString::value() const noexcept {
    return stringOf(word_);
}

std::span<const std::uint8_t> ByteString::utf8() const noexcept {
    const auto text = value();
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool ByteString::isASCII() const noexcept {
    return stringIsASCII(word_);
}

std::size_t ByteString::count() const noexcept {
    // An inline word holds its own length; blockOf may only be followed for the other tag.
    return tagOf(word_) == WordTag::inlineString ? inlineLength(word_) : blockOf(word_)->count;
}

bool ByteString::isAllASCII(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    // Whole words are tested first: 29 bytes take one 16-byte round, one 8-byte step and a 5-byte
    // tail. memcpy allows any alignment.
    while (n >= 16) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        if ((a | b) & high) {
            return false;
        }
        p += 16;
        n -= 16;
    }
    if (n >= 8) {
        std::uint64_t a;
        std::memcpy(&a, p, 8);
        if (a & high) {
            return false;
        }
        p += 8;
        n -= 8;
    }
    std::uint8_t accumulated = 0;
    for (std::size_t i = 0; i < n; ++i) {
        accumulated |= static_cast<std::uint8_t>(p[i]);
    }
    return (accumulated & 0x80) == 0;
}

bool ByteString::isAllASCII(std::span<const std::uint8_t> bytes) noexcept {
    return isAllASCII(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::size_t ByteString::hash() const noexcept {
    // The flag is left out: texts differing only in it collide, and equality tells them apart.
    return std::hash<std::string_view>{}(value());
}

bool operator==(const ByteString& a, const ByteString& b) noexcept {
    // Identical words settle it early; different words prove nothing, as two blocks can hold the
    // same text.
    if (a.word_ == b.word_) {
        return true;
    }
    return a.isASCII() == b.isASCII() && a.value() == b.value();
}

std::strong_ordering operator<=>(const ByteString& a, const ByteString& b) noexcept {
    // string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp).
    const int order = a.value().compare(b.value());
    if (order != 0) {
        return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Keeps the order consistent with ==, which also counts texts with different flags as unequal.
    return a.isASCII() <=> b.isASCII();
}

std::string ByteString::debugDescription() const {
    return debugQuoted(value());
}

std::ostream& operator<<(std::ostream& out, const ByteString& string) {
    return out << string.value();
}

} // namespace quorvel
