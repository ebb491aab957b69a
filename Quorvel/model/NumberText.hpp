#pragma once

// Text forms of floating-point numbers shared by the stored settings and the alignment texts.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

/// The shortest decimal text that reads back as the same double, with ".0" when it has no fraction or exponent
/// (12 → "12.0", -0.0 → "-0.0", 0.25 → "0.25").
std::string shortestDecimalText(double value);

/// Reads the whole text as a finite double through the engine's one reader (number_text::parseFiniteDouble).
std::optional<double> parseFiniteDouble(std::string_view text);

} // namespace quorvel
