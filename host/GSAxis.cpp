/*
 * Finds a tag by exact, case-sensitive name: "weight" or a missing name gives "XXXX", and only the
 * optical size has two accepted spellings.
 */
#include "host/GSAxis.hpp"

namespace quorvel::host {

std::string GSAxis::axisTagDefault() const {
    const auto name = this->name().value_or("");
    if (name == "Weight") {
        return "wght";
    }
    if (name == "Width") {
        return "wdth";
    }
    if (name == "Italic") {
        return "ital";
    }
    if (name == "Slant") {
        return "slnt";
    }
    if (name == "Optical Size" || name == "Optical size") {
        return "opsz";
    }
    return "XXXX";
}

} // namespace quorvel::host
