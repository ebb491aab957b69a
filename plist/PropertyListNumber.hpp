#pragma once

// The numeric side of property-list strings: an OpenStep property list has no number type, so a number is an
// unquoted string whose text reads as one. Number holds either a 64-bit integer or a double and does mixed
// arithmetic on them (an integer meets a double as the nearest double).
//
// Integer arithmetic wraps around in two's complement where the exact result leaves the 64-bit range (also the
// negation and magnitude of the lowest value), so every operation has a defined result.

#include "plist/PropertyList.hpp"

#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

class PropertyList::Number {
public:
    class Magnitude;

    constexpr Number() noexcept : value_(std::int64_t(0)) {}
    constexpr Number(std::int64_t value) noexcept : value_(value) {}
    constexpr Number(int value) noexcept : value_(std::int64_t(value)) {}
    constexpr Number(double value) noexcept : value_(value) {}
    static constexpr Number makeInt(std::int64_t value) noexcept { return Number(value); }
    static constexpr Number makeFloat(double value) noexcept { return Number(value); }
    static constexpr Number zero() noexcept { return Number(); }

    /// The integer reading of the text (an optional sign and digits within range), else the floating-point
    /// reading (the whole text as strtod reads it in the POSIX locale), else nothing.
    static std::optional<Number> fromText(std::string_view text);
    /// `int` when the integer fits 64 signed bits, else `float` when a double holds it exactly, else nothing.
    template <std::integral Integer> static std::optional<Number> exactly(Integer value) noexcept {
        if (std::in_range<std::int64_t>(value)) {
            return Number(static_cast<std::int64_t>(value));
        }
        const auto asDouble = static_cast<double>(value);
        if (asDouble >= 9223372036854775808.0 && asDouble < 18446744073709551616.0 &&
            static_cast<std::uint64_t>(asDouble) == static_cast<std::uint64_t>(value)) {
            return Number(asDouble);
        }
        return std::nullopt;
    }

    constexpr bool isInt() const noexcept { return std::holds_alternative<std::int64_t>(value_); }
    constexpr bool isFloat() const noexcept { return !isInt(); }
    constexpr std::optional<std::int64_t> intValue() const noexcept {
        return isInt() ? std::optional<std::int64_t>(std::get<std::int64_t>(value_)) : std::nullopt;
    }
    constexpr std::optional<double> floatValue() const noexcept {
        return isInt() ? std::nullopt : std::optional<double>(std::get<double>(value_));
    }
    /// The value as a double (an integer rounded to the nearest).
    constexpr double doubleValue() const noexcept {
        return isInt() ? static_cast<double>(std::get<std::int64_t>(value_)) : std::get<double>(value_);
    }

    /// Decimal digits for an integer; the shortest text that reads back as the same double otherwise.
    std::string description() const;
    Magnitude magnitude() const noexcept;

    friend Number operator+(const Number& a, const Number& b) noexcept;
    friend Number operator-(const Number& a, const Number& b) noexcept;
    friend Number operator*(const Number& a, const Number& b) noexcept;
    Number operator-() const noexcept;
    Number& operator+=(const Number& other) noexcept { return *this = *this + other; }
    Number& operator-=(const Number& other) noexcept { return *this = *this - other; }
    Number& operator*=(const Number& other) noexcept { return *this = *this * other; }
    void negate() noexcept { *this = -*this; }
    Number advanced(const Number& by) const noexcept { return *this + by; }
    Number distance(const Number& to) const noexcept { return to - *this; }

    friend bool operator==(const Number& a, const Number& b) noexcept;
    friend bool operator<(const Number& a, const Number& b) noexcept;
    friend bool operator>(const Number& a, const Number& b) noexcept { return b < a; }
    friend bool operator<=(const Number& a, const Number& b) noexcept { return !(b < a); }
    friend bool operator>=(const Number& a, const Number& b) noexcept { return !(a < b); }
    std::size_t hash() const noexcept;

private:
    std::variant<std::int64_t, double> value_;
};

/// The unsigned counterpart: a 64-bit unsigned integer or a double.
class PropertyList::Number::Magnitude {
public:
    constexpr Magnitude() noexcept : value_(std::uint64_t(0)) {}
    constexpr Magnitude(std::uint64_t value) noexcept : value_(value) {}
    constexpr Magnitude(double value) noexcept : value_(value) {}
    static constexpr Magnitude zero() noexcept { return Magnitude(); }
    /// `uint` in range, else `float` when exact (a negative source gives a negative float), else nothing.
    template <std::integral Integer> static std::optional<Magnitude> exactly(Integer value) noexcept {
        if (std::in_range<std::uint64_t>(value)) {
            return Magnitude(static_cast<std::uint64_t>(value));
        }
        const auto asDouble = static_cast<double>(value);
        if (asDouble >= -9223372036854775808.0 &&
            static_cast<std::int64_t>(asDouble) == static_cast<std::int64_t>(value)) {
            return Magnitude(asDouble);
        }
        return std::nullopt;
    }

    constexpr bool isUInt() const noexcept { return std::holds_alternative<std::uint64_t>(value_); }
    constexpr std::optional<std::uint64_t> uintValue() const noexcept {
        return isUInt() ? std::optional<std::uint64_t>(std::get<std::uint64_t>(value_)) : std::nullopt;
    }
    constexpr std::optional<double> floatValue() const noexcept {
        return isUInt() ? std::nullopt : std::optional<double>(std::get<double>(value_));
    }
    constexpr Magnitude magnitude() const noexcept { return *this; }

    friend Magnitude operator+(const Magnitude& a, const Magnitude& b) noexcept;
    friend Magnitude operator-(const Magnitude& a, const Magnitude& b) noexcept;
    friend Magnitude operator*(const Magnitude& a, const Magnitude& b) noexcept;
    Magnitude& operator+=(const Magnitude& other) noexcept { return *this = *this + other; }
    Magnitude& operator-=(const Magnitude& other) noexcept { return *this = *this - other; }
    Magnitude& operator*=(const Magnitude& other) noexcept { return *this = *this * other; }
    friend bool operator==(const Magnitude& a, const Magnitude& b) noexcept;
    friend bool operator<(const Magnitude& a, const Magnitude& b) noexcept;
    friend bool operator>(const Magnitude& a, const Magnitude& b) noexcept { return b < a; }
    friend bool operator<=(const Magnitude& a, const Magnitude& b) noexcept { return !(b < a); }
    friend bool operator>=(const Magnitude& a, const Magnitude& b) noexcept { return !(a < b); }
    std::size_t hash() const noexcept;

private:
    std::variant<std::uint64_t, double> value_;
};

} // namespace quorvel

template <> struct std::hash<quorvel::PropertyList::Number> {
    std::size_t operator()(const quorvel::PropertyList::Number& number) const noexcept { return number.hash(); }
};
template <> struct std::hash<quorvel::PropertyList::Number::Magnitude> {
    std::size_t operator()(const quorvel::PropertyList::Number::Magnitude& magnitude) const noexcept {
        return magnitude.hash();
    }
};
