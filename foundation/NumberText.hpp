#pragma once

// The engine's one reader of number texts (font files, property lists, settings, caches), in the POSIX locale
// whatever the user's locale:
//
//     number_text::parseDouble("1e3")          // 1000
//     number_text::parseFiniteDouble("inf")    // nothing
//     number_text::parseInteger("-12")         // -12
//
// Every reader takes the whole text: an empty text, one that begins with white space or holds a NUL, or one with
// anything left after the number gives nothing.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::number_text {

/// The whole text as strtod reads it in the POSIX locale: an optional sign, then decimal digits with optional
/// fraction and exponent, a hexadecimal form ("0x10", "0x1.8p3"), an infinity or not-a-number.
std::optional<double> parseDouble(std::string_view text);

/// parseDouble, finite results only (an overflow such as "1e400" reads as infinity and gives nothing).
std::optional<double> parseFiniteDouble(std::string_view text);

/// An optional sign and decimal digits whose value fits 64 signed bits.
std::optional<std::int64_t> parseInteger(std::string_view text) noexcept;

/// Decimal digits after an optional "+" (or "-" when the value is 0), at most `maximum`.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t maximum) noexcept;

} // namespace quorvel::number_text
