/*
 * Turns whole texts into numbers, answering an empty optional for whatever does not fit.
 * Floating-point text goes through from_chars first and falls back to strtod_l under a fixed "C"
 * locale, and the finite reader filters that result. The two integer readers accumulate digits by
 * hand, with an overflow or limit check at each digit.
 */
#include "foundation/NumberText.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

namespace quorvel::number_text {

namespace {

// Made on the first call and kept for the life of the process, so later calls share one locale
// object.
locale_t posixLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

} // namespace

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // strtod skips leading white space, so without this test " 1" would be read as 1.
    switch (text.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return std::nullopt;
    default:
        break;
    }
    // The common text ("-12.5") without a copy and strtod's slow path: from_chars rounds correctly as strtod does;
    // what it refuses or stops in (a sign "+", hexadecimal, out of range) goes to strtod.
    double parsed = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end must match too: in "0x10" from_chars reads 0 and stops at the "x", while strtod goes
    // on to give 16.
    if (error == std::errc() && stop == text.data() + text.size()) {
        return parsed;
    }
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
        return std::nullopt; // strtod would stop at it
    }
    const std::string copy(text); // strtod needs a terminated text
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, posixLocale());
    // "12abc" leaves `end` at offset 2 of 5; a text with no number leaves it at 0, which also
    // differs because the copy is not empty.
    if (end != copy.c_str() + copy.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseFiniteDouble(std::string_view text) {
    const auto value = parseDouble(text);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

std::optional<std::int64_t> parseInteger(std::string_view text) noexcept {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    // Accumulated towards the sign, so the lowest value is reachable.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        if (__builtin_mul_overflow(value, 10, &value) ||
            (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t maximum) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, so `value` never passes `maximum` or wraps. With a maximum
        // of 255, after 25 the digit 5 passes (250 / 10 = 25) and 6 fails (249 / 10 = 24). Testing
        // the digit first keeps the subtraction from wrapping below zero.
        if (digit > maximum || value > (maximum - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace quorvel::number_text
