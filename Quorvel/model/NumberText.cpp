/*
 * Writes a double as its shortest round-trip text and hands reading to the foundation parser.
 */
#include "Quorvel/model/NumberText.hpp"

#include <charconv>
#include <cmath>

#include "foundation/NumberText.hpp"

namespace quorvel {

std::string shortestDecimalText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // An exponent form such as 1e+30 stays as it is, and so do infinities and NaN.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::optional<double> parseFiniteDouble(std::string_view text) {
    return number_text::parseFiniteDouble(text);
}

} // namespace quorvel
