#pragma once

// Numbers in the texts of a Glyphs file: read in the POSIX locale whatever the user's locale, and shown in the
// user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::number_text {

/// The number when the whole text reads as a floating-point number the way strtod reads it in the POSIX locale;
/// none for an empty text, one that begins with white space or NUL, or one with anything left after the number.
std::optional<double> parseDouble(std::string_view text);

/// The value of a decimal integer text: digits after an optional "+" (or "-" when the value is 0), at most
/// `maximum`; none for anything else, an empty text included.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t maximum);

/// The number of a text shown in the user's current locale with 0 to 2 fraction digits (2.999 → "3",
/// 0.5 → "0.5"); a text that is not a number comes back unchanged.
std::string formatted(std::string_view text);

/// The same with the numeric conventions of a named locale ("" for the user's, as the environment sets it).
std::string formatted(std::string_view text, const char* localeName);

} // namespace quorvel::number_text
