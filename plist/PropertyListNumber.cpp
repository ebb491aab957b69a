/*
 * Converts between property-list strings and numbers, codes property lists as JSON, and does
 * arithmetic on numbers that hold either a 64-bit integer or a double. Text is tried as an integer
 * first and as a double second. The binary operators share one rule: two integers are combined as
 * 64-bit integers, wrapping on overflow, and other pairs are combined as doubles. Hashes are taken
 * from the double value, so an integer and an equal double hash alike.
 */
#include "plist/PropertyListNumber.hpp"

#include "plist/Access.hpp"

#include "foundation/NumberText.hpp"
#include "foundation/Precondition.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace quorvel {

using namespace detail;

namespace {

std::optional<std::int64_t> readInteger(std::string_view text) noexcept {
    return number_text::parseInteger(text);
}

std::optional<double> readDouble(std::string_view text) {
    return number_text::parseDouble(text);
}

/// The shortest text that reads back as the same double, in positional notation (no exponent, which would not
/// read back as a number), with ".0" on integral values so they read back as floating-point numbers.
std::string doubleText(double value) {
    // The longest fixed forms stay below 330 characters: 309 digits at the top of the range, and
    // slightly more for tiny values with their leading zeros.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Callers compute in unsigned arithmetic, where overflow is defined, and this maps the 64 bits
// back to a signed value: 2^63 becomes the smallest integer.
std::int64_t wrap(std::uint64_t value) noexcept {
    return static_cast<std::int64_t>(value);
}

// 0.0 and -0.0 compare equal but differ in the sign bit, so both give 0 to hash alike.
std::uint64_t doubleBits(double value) noexcept {
    return value == 0 ? 0 : std::bit_cast<std::uint64_t>(value);
}

} // namespace

// MARK: - Values

bool PropertyList::isNumericString(std::string_view text) noexcept {
    if (text.empty()) {
        return false;
    }
    // Checks the shape only: a lone "-" and "1.2.3" pass, while "+5", ".5" and "1e5" do not, so
    // callers still have to parse the text.
    if (text[0] != '-' && (text[0] < '0' || text[0] > '9')) {
        return false;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((text[i] < '0' || text[i] > '9') && text[i] != '.') {
            return false;
        }
    }
    return true;
}

PropertyList PropertyList::integer(std::int64_t value) {
    // Stored unquoted, since numberValue() and toJson() treat a quoted numeral as plain text.
    return PropertyList(ByteString(std::to_string(value), true), StringOptions::unquoted);
}

std::optional<PropertyList> PropertyList::number(double value) {
    // The text of an infinity or NaN would fail isNumericString() and not read back as a number.
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    return PropertyList(ByteString(doubleText(value), true), StringOptions::unquoted);
}

PropertyList PropertyList::floatingPoint(double value) {
    QUORVEL_PRECONDITION(std::isfinite(value), "a property-list number must be finite");
    return *number(value);
}

std::optional<PropertyList::Number> PropertyList::numberValue() const {
    const auto text = stringView();
    if (!text || !stringOptions().contains(StringOptions::unquoted) || !isNumericString(*text)) {
        return std::nullopt;
    }
    // A double cannot hold every integer above 2^53, so 9007199254740993 would lose its last digit
    // if it were read as one.
    if (auto integer = readInteger(*text)) {
        return Number(*integer);
    }
    if (auto floating = readDouble(*text)) {
        return Number(*floating);
    }
    return std::nullopt;
}

// MARK: - Coded form

nlohmann::json PropertyList::toJson() const {
    switch (kind()) {
    case Kind::string: {
        const auto text = *stringView();
        // Unquoted numerals are coded as numbers: integers when they fit, else doubles when strtod reads them.
        if (stringOptions().contains(StringOptions::unquoted) && isNumericString(text)) {
            if (auto integer = readInteger(text); integer && text[0] != '+') {
                return *integer;
            }
            if (auto floating = readDouble(text)) {
                return *floating;
            }
        }
        return std::string(text);
    }
    case Kind::data: {
        // Bytes become numbers from 0 to 255, so the data <0102> and an array of the unquoted
        // numerals 1 and 2 have the same coded form.
        nlohmann::json bytes = nlohmann::json::array();
        const auto data = *asData();
        for (auto byte : data) {
            bytes.push_back(byte);
        }
        return bytes;
    }
    case Kind::array: {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& element : elements()) {
            list.push_back(element.toJson());
        }
        return list;
    }
    case Kind::dictionary: {
        nlohmann::json object = nlohmann::json::object();
        // A JSON object sorts its keys by default, so the written order does not carry over.
        for (const auto& entry : entries()) {
            object[std::string(entry.key.text())] = entry.value.toJson();
        }
        return object;
    }
    }
    return nullptr;
}

nlohmann::json PropertyList::Key::toJson() const {
    return std::string(text());
}

// MARK: - Number

std::optional<PropertyList::Number> PropertyList::Number::fromText(std::string_view text) {
    if (auto integer = readInteger(text)) {
        return Number(*integer);
    }
    if (auto floating = readDouble(text)) {
        return Number(*floating);
    }
    return std::nullopt;
}

std::string PropertyList::Number::description() const {
    if (const auto integer = intValue()) {
        return std::to_string(*integer);
    }
    const double value = std::get<double>(value_);
    // Arithmetic can produce these values, and doubleText() would append ".0" to their names, so
    // they are answered first.
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    }
    return doubleText(value);
}

PropertyList::Number::Magnitude PropertyList::Number::magnitude() const noexcept {
    if (const auto integer = intValue()) {
        const auto bits = static_cast<std::uint64_t>(*integer);
        // Negating as unsigned lets the smallest integer, which has no positive signed
        // counterpart, give 9223372036854775808.
        return Magnitude(*integer < 0 ? ~bits + 1 : bits);
    }
    return Magnitude(std::fabs(std::get<double>(value_)));
}

PropertyList::Number operator+(const PropertyList::Number& a, const PropertyList::Number& b) noexcept {
    if (a.isInt() && b.isInt()) {
        return PropertyList::Number(
            wrap(static_cast<std::uint64_t>(*a.intValue()) + static_cast<std::uint64_t>(*b.intValue())));
    }
    return PropertyList::Number(a.doubleValue() + b.doubleValue());
}

PropertyList::Number operator-(const PropertyList::Number& a, const PropertyList::Number& b) noexcept {
    if (a.isInt() && b.isInt()) {
        return PropertyList::Number(
            wrap(static_cast<std::uint64_t>(*a.intValue()) - static_cast<std::uint64_t>(*b.intValue())));
    }
    return PropertyList::Number(a.doubleValue() - b.doubleValue());
}

PropertyList::Number operator*(const PropertyList::Number& a, const PropertyList::Number& b) noexcept {
    if (a.isInt() && b.isInt()) {
        // The low 64 bits of a product are the same for signed and unsigned factors, so -2 times 3
        // still gives -6.
        return PropertyList::Number(
            wrap(static_cast<std::uint64_t>(*a.intValue()) * static_cast<std::uint64_t>(*b.intValue())));
    }
    return PropertyList::Number(a.doubleValue() * b.doubleValue());
}

PropertyList::Number PropertyList::Number::operator-() const noexcept {
    if (const auto integer = intValue()) {
        // The smallest integer comes back unchanged, as its negation wraps.
        return Number(wrap(~static_cast<std::uint64_t>(*integer) + 1));
    }
    // Flips only the sign bit, so 0.0 becomes -0.0.
    return Number(std::bit_cast<double>(std::bit_cast<std::uint64_t>(std::get<double>(value_)) ^ (1ULL << 63)));
}

bool operator==(const PropertyList::Number& a, const PropertyList::Number& b) noexcept {
    // Two integers are compared directly because 2^53 and 2^53 + 1 round to the same double. A
    // mixed pair goes through doubles, so 1 equals 1.0.
    if (a.isInt() && b.isInt()) {
        return *a.intValue() == *b.intValue();
    }
    return a.doubleValue() == b.doubleValue();
}

bool operator<(const PropertyList::Number& a, const PropertyList::Number& b) noexcept {
    if (a.isInt() && b.isInt()) {
        return *a.intValue() < *b.intValue();
    }
    return a.doubleValue() < b.doubleValue();
}

std::size_t PropertyList::Number::hash() const noexcept {
    // Uses the double even for integers, to agree with operator==. Neighbours such as 2^53 and
    // 2^53 + 1 merely share a hash.
    return std::hash<std::uint64_t>{}(doubleBits(doubleValue()));
}

// MARK: - Magnitude

namespace {
using Magnitude = PropertyList::Number::Magnitude;
double asDouble(const Magnitude& m) noexcept {
    return m.isUInt() ? static_cast<double>(*m.uintValue()) : *m.floatValue();
}
} // namespace

Magnitude operator+(const Magnitude& a, const Magnitude& b) noexcept {
    if (a.isUInt() && b.isUInt()) {
        return Magnitude(*a.uintValue() + *b.uintValue());
    }
    return Magnitude(asDouble(a) + asDouble(b));
}

Magnitude operator-(const Magnitude& a, const Magnitude& b) noexcept {
    if (a.isUInt() && b.isUInt()) {
        // Stays unsigned: 3 minus 5 wraps to 18446744073709551614, so this is the true distance
        // only when a is not less than b.
        return Magnitude(*a.uintValue() - *b.uintValue());
    }
    return Magnitude(asDouble(a) - asDouble(b));
}

Magnitude operator*(const Magnitude& a, const Magnitude& b) noexcept {
    if (a.isUInt() && b.isUInt()) {
        return Magnitude(*a.uintValue() * *b.uintValue());
    }
    return Magnitude(asDouble(a) * asDouble(b));
}

bool operator==(const Magnitude& a, const Magnitude& b) noexcept {
    if (a.isUInt() && b.isUInt()) {
        return *a.uintValue() == *b.uintValue();
    }
    return asDouble(a) == asDouble(b);
}

bool operator<(const Magnitude& a, const Magnitude& b) noexcept {
    if (a.isUInt() && b.isUInt()) {
        return *a.uintValue() < *b.uintValue();
    }
    return asDouble(a) < asDouble(b);
}

std::size_t Magnitude::hash() const noexcept {
    // An integral magnitude 2 and a floating-point 2.0 compare equal, so they must share this
    // hash.
    return std::hash<std::uint64_t>{}(doubleBits(asDouble(*this)));
}

} // namespace quorvel
