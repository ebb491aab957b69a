#pragma once

// Text forms of floating-point numbers shared by the stored settings and the alignment texts.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

/// The shortest decimal text that reads back as the same double, with ".0" when it has no fraction or exponent
/// (12 → "12.0", -0.0 → "-0.0", 0.25 → "0.25").
std::string shortestDecimalText(double value);

/// Reads the whole text as a finite double: an optional sign, then decimal digits with optional fraction and
/// exponent, or a hexadecimal form ("0x1.8p3"). No spaces; infinity, not-a-number and overflow give none.
std::optional<double> parseFiniteDouble(std::string_view text);

} // namespace quorvel
