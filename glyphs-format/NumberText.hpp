#pragma once

// Numbers in the texts of a Glyphs file: read in the POSIX locale whatever the user's locale (the readers of
// foundation/NumberText.hpp), and shown in the user's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/NumberText.hpp"

namespace quorvel::number_text {

/// The number of a text shown in the user's current locale with 0 to 2 fraction digits (2.999 → "3",
/// 0.5 → "0.5"); a text that is not a number comes back unchanged.
std::string formatted(std::string_view text);

/// The same with the numeric conventions of a named locale ("" for the user's, as the environment sets it).
std::string formatted(std::string_view text, const char* localeName);

} // namespace quorvel::number_text
