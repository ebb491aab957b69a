#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

/// How path components are compared: by bytes (the empty set) or by Unicode canonical equivalence.
struct FilePathCompareOptions {
    std::uint8_t rawValue = 0;

    /// Components are equal when their texts are canonically equivalent.
    static const FilePathCompareOptions unicodeEquality;

    constexpr bool contains(FilePathCompareOptions other) const noexcept {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isEmpty() const noexcept { return rawValue == 0; }

    /// Whether two path components are equal under these options; identical bytes are equal at once.
    bool componentsEqual(std::string_view a, std::string_view b) const;

    friend constexpr FilePathCompareOptions operator|(FilePathCompareOptions a, FilePathCompareOptions b) noexcept {
        return {static_cast<std::uint8_t>(a.rawValue | b.rawValue)};
    }
    friend constexpr FilePathCompareOptions operator&(FilePathCompareOptions a, FilePathCompareOptions b) noexcept {
        return {static_cast<std::uint8_t>(a.rawValue & b.rawValue)};
    }
    friend constexpr bool operator==(FilePathCompareOptions, FilePathCompareOptions) = default;
};

inline constexpr FilePathCompareOptions FilePathCompareOptions::unicodeEquality{1};

} // namespace quorvel
