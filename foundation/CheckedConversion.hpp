#pragma once

// Floating-point numbers from outside (a font file, a JSON cache) become integers only through these: a cast of
// a NaN, an infinity or a value out of the target's range is undefined behaviour in C++.
//
//     integralPart<int>(3.7)     // 3
//     exactInteger<int>(3.7)     // nothing
//     integralPart<int>(1e300)   // nothing

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

namespace quorvel {

/// The value truncated toward zero; nothing when it is not finite or its integral part does not fit in `T`.
template <std::integral T> constexpr std::optional<T> integralPart(double value) noexcept {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(value);
    // Both bounds are powers of two, so exact in a double; the upper one is one past the largest T.
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    const double lower = std::numeric_limits<T>::is_signed ? -upper : 0.0;
    if (truncated < lower || truncated >= upper) {
        return std::nullopt;
    }
    return static_cast<T>(truncated);
}

/// The value when it is a whole number that fits in `T`; nothing for fractions, infinities, NaN or out of range.
template <std::integral T> constexpr std::optional<T> exactInteger(double value) noexcept {
    if (!std::isfinite(value) || std::trunc(value) != value) {
        return std::nullopt;
    }
    return integralPart<T>(value);
}

} // namespace quorvel
