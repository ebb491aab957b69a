#pragma once

// A four-character OpenType tag naming a feature or a variation axis: the first character in the most
// significant byte ("wght" is 0x77676874).
//
//     constexpr Tag weight("wght");
//     FeatureSettings features{{Tag("ss01"), 1}};

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace quorvel {

class Tag {
public:
    /// From a literal of exactly four bytes; any other length does not compile.
    consteval explicit Tag(const char (&text)[5])
        : value((std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
                (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]))) {}
    constexpr explicit Tag(std::uint32_t value) noexcept : value(value) {}

    /// The four bytes, most significant first.
    std::string description() const {
        return {char(value >> 24), char((value >> 16) & 0xff), char((value >> 8) & 0xff), char(value & 0xff)};
    }

    friend constexpr bool operator==(Tag, Tag) = default;
    friend constexpr auto operator<=>(Tag, Tag) = default;

    std::uint32_t value;
};

} // namespace quorvel

template <> struct std::hash<quorvel::Tag> {
    std::size_t operator()(quorvel::Tag tag) const noexcept { return std::hash<std::uint32_t>{}(tag.value); }
};

namespace quorvel {

/// OpenType feature settings: tag to value (1 turns a feature on).
using FeatureSettings = std::unordered_map<Tag, int>;
/// Variation-axis values: tag to position on the axis.
using VariationValues = std::unordered_map<Tag, double>;

} // namespace quorvel
