#pragma once

// The one reader of integers from JSON numbers for coded forms: nlohmann's own get<int>() truncates 3.7 and is
// undefined for 1e300.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/CheckedConversion.hpp"
#include "foundation/DecodingError.hpp"

namespace quorvel {

/// An integer from a JSON number: whole and in range (3.0 is 3; 3.7, 1e300 and 300 for a byte are refused).
/// Throws DecodingError with an empty coding path, which the caller extends.
template <std::integral T> T decodeJSONInteger(const nlohmann::json& json) {
    std::optional<T> value;
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (std::in_range<T>(number)) {
            value = static_cast<T>(number);
        }
    } else if (json.is_number_integer()) {
        const auto number = json.get<std::int64_t>();
        if (std::in_range<T>(number)) {
            value = static_cast<T>(number);
        }
    } else if (json.is_number_float()) {
        value = exactInteger<T>(json.get<double>());
    } else {
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            std::string("Expected to decode a number but found ") + json.type_name() + " instead.");
    }
    if (!value) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "Parsed JSON number <" + json.dump() + "> does not fit in the integer type.");
    }
    return *value;
}

} // namespace quorvel
