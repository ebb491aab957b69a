/*
 * Turns the stored texts of diff values into what the value column shows, and compares two such
 * values to describe a change. The numeric paths share one scheme: a text is parsed, the fraction
 * digits it was written with are counted, and the result is rendered with those digits in the
 * given locale and trimmed of trailing zeros. Where parsing fails, the display functions fall back
 * to the text as stored, while the change hints return nothing. plainText dispatches on the kind
 * of value to the single formatters, and modificationHint pairs a value with its target. The
 * functions keep no state between calls, so they can be called in any order.
 */
#include "Quorvel/diff-view/ValueText.hpp"

#include <cmath>
#include <limits>

#include <unicode/uchar.h>

#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "foundation/NumberText.hpp"

namespace quorvel::ValueText {

using diff_view_strings::diffItem;
using diff_view_strings::formatted;
using diff_view_strings::text;

namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A decimal number in the POSIX form only: sign, digits, a full stop, an exponent (no hexadecimal, no infinity).
std::optional<double> decimal(std::string_view text) {
    // The loop checks characters, not their order, so a text such as "1-2" or an empty one still
    // reaches the parser below.
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
        if (!allowed) {
            return std::nullopt;
        }
    }
    return number_text::parseFiniteDouble(text);
}

/// The fraction digits a number text was written with ("344.935" 3, "1e-3" 3, "12" 0), at most 12: the value is
/// shown as precisely as the file stores it, never with the binary noise of its nearest double.
int fractionDigits(std::string_view text) {
    const auto exponentAt = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponentAt);
    const auto point = mantissa.find('.');
    // For "344.935" the mantissa has 7 characters with the point at position 3, so 7 - 3 - 1 gives
    // 3 digits.
    int digits = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    if (exponentAt != std::string_view::npos) {
        const auto exponent = number_text::parseInteger(text.substr(exponentAt + 1));
        // A negative exponent adds fraction digits and a positive one removes them: "1.5e-3" gives
        // 1 + 3 = 4, "1.25e1" gives 2 - 1 = 1, and "1e3" is held at 0. An exponent that does not
        // parse leaves the mantissa's count.
        digits = exponent ? static_cast<int>(std::clamp<std::int64_t>(digits - *exponent, 0, 12)) : digits;
    }
    return std::clamp(digits, 0, 12);
}

/// The magnitude with at most `decimals` fraction digits, trailing zeros and a bare decimal point dropped, no
/// grouping, in the locale's digits.
QString decimalMagnitude(double value, int decimals, const QLocale& locale) {
    // The options are changed on a copy, so the caller's locale keeps its grouping.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // The sign is dropped here because callers put their own in front: U+2212, a plus or an arrow.
    QString digits = plain.toString(std::fabs(value), 'f', decimals);
    // Without this guard a whole number would lose its own zeros: "100" with no decimals would
    // shrink to "1".
    if (decimals > 0) {
        while (digits.endsWith(plain.zeroDigit())) {
            // The locale's zero digit is a string that may take more than one UTF-16 unit, so its
            // size is chopped, not one character.
            digits.chop(plain.zeroDigit().size());
        }
        if (digits.endsWith(plain.decimalPoint())) {
            digits.chop(plain.decimalPoint().size());
        }
    }
    return digits;
}

/// The value with the decimals it was written with, no grouping, U+2212 as minus; none beyond the range where a
/// double still holds every whole number.
std::optional<QString> formatDecimal(double value, int decimals, const QLocale& locale) {
    // The negated comparison also turns away NaN, which fails every ordering test. The limit lies
    // just under 2^53, about 9.007e15.
    if (!(std::fabs(value) < 9.0e15)) {
        return std::nullopt;
    }
    const QString magnitude = decimalMagnitude(value, decimals, locale);
    // Compares the rendered text, not the value, so that a tiny negative number does not show as
    // minus zero: "-1e-13" is cut to 12 decimals, reads "0" and gets no sign.
    const bool isZero = decimalMagnitude(0, 0, locale) == magnitude;
    return value < 0 && !isZero ? QChar(0x2212) + magnitude : magnitude;
}

// Writes 17 significant digits, enough to tell any two doubles apart, without using a locale.
// string() needs it only for magnitudes that formatDecimal declines.
QString shortestDescription(double value) {
    return QString::number(value, 'g', std::numeric_limits<double>::max_digits10);
}

} // namespace

QString number(std::string_view text, DiffOutlineValue::NumberType type, const QLocale& locale) {
    QString shown = fromUtf8(text);
    // Both steps may decline: a text that is no decimal, or a number of 9.0e15 or more in
    // magnitude, leaves the stored text in place.
    if (const auto value = decimal(text)) {
        if (auto formattedValue = formatDecimal(*value, fractionDigits(text), locale)) {
            shown = *formattedValue;
        }
    }
    // The degree sign is added after the fallback, so an angle that could not be read carries it
    // too.
    if (type == DiffOutlineValue::NumberType::angle) {
        shown += QChar(0x00B0);
    }
    return shown;
}

QString string(const PropertyListString& string, const QLocale& locale) {
    // Quoting decides: a quoted 007 stays "007", while an unquoted one is read as a number and
    // shows as "7".
    if (string.options.contains(PropertyList::StringOptions::unquoted)) {
        if (const auto value = number_text::parseFiniteDouble(string.value)) {
            if (auto shown = formatDecimal(*value, fractionDigits(string.value), locale)) {
                return *shown;
            }
            return shortestDescription(*value);
        }
    }
    return fromUtf8(string.value);
}

QString boolean(std::string_view value) {
    return value == "1" ? text(diffItem(), "boolean.true", "yes") : text(diffItem(), "boolean.false", "no");
}

// English has a singular: "1 value", not "1 values".
QString data(std::size_t count) {
    // The count is passed as finished text from QString::number, so it has neither grouping nor
    // locale digits. The two count functions below do the same.
    return formatted(count == 1 ? text(diffItem(), "data.byte-count.one", "%lld byte")
                                : text(diffItem(), "data.byte-count", "%lld bytes"),
                     {QString::number(count)});
}

QString count(std::int64_t count) {
    return formatted(count == 1 ? text(diffItem(), "%lld value", "%lld value")
                                : text(diffItem(), "%lld values", "%lld values"),
                     {QString::number(count)});
}

QString unchangedRange(std::int64_t count) {
    return formatted(count == 1 ? text(diffItem(), "%lld unchanged value", "%lld unchanged value")
                                : text(diffItem(), "%lld unchanged values", "%lld unchanged values"),
                     {QString::number(count)});
}

ColorLabel colorLabel(std::string_view value, const std::vector<QColor>& labelColors) {
    // The position in this table is the colour index, so the order must not change: "0" is Red and
    // "3" is Yellow.
    static const std::array<std::pair<std::string_view, std::string_view>, 12> names{{
        {"color.red", "Red"},
        {"color.orange", "Orange"},
        {"color.brown", "Brown"},
        {"color.yellow", "Yellow"},
        {"color.light-green", "Light Green"},
        {"color.dark-green", "Dark Green"},
        {"color.cyan", "Cyan"},
        {"color.blue", "Blue"},
        {"color.purple", "Purple"},
        {"color.pink", "Pink"},
        {"color.light-gray", "Light Gray"},
        {"color.dark-gray", "Dark Gray"},
    }};
    // The names are keyed by the text as written: "+3" shows the fourth colour under its own text.
    QString name = fromUtf8(value);
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (value == std::to_string(index)) {
            name = text(diffItem(), names[index].first, names[index].second);
        }
    }
    const auto index = number_text::parseInteger(value);
    // The host's list sets the limit, not the table of names. With 13 colours, "12" gets its
    // colour and keeps "12" as its name; with 3 colours, "5" is transparent and shows "5" instead
    // of Dark Green. Negative indices are ruled out before the cast, which would make them huge.
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= labelColors.size()) {
        return {QColor(Qt::transparent), fromUtf8(value)};
    }
    return {labelColors[static_cast<std::size_t>(*index)], name};
}

ColorLabel customColorLabel(const DiffOutlineValue::CustomColorLabel& c) {
    QColor color = QColor::fromRgb(c.red, c.green, c.blue, c.alpha);
    const QString name = formatted(
        text(diffItem(), "color-label.color-components.reg-green-blue-alpha", "%lld, %lld, %lld, %lld"),
        {QString::number(c.red), QString::number(c.green), QString::number(c.blue), QString::number(c.alpha)});
    return {color, name};
}

QString geometryPart(DiffOutlineValue::Geometry type, std::string_view value, const QLocale& locale) {
    using Geometry = DiffOutlineValue::Geometry;
    // Points, sizes and slants finish in number(); only a scale leaves the switch and is turned
    // into a percentage below.
    switch (type) {
    case Geometry::point:
    case Geometry::size:
        return number(value, DiffOutlineValue::NumberType::unit, locale);
    case Geometry::slant:
        return number(value, DiffOutlineValue::NumberType::angle, locale);
    case Geometry::scale:
        break;
    }
    const auto scale = number_text::parseFiniteDouble(value);
    // An unreadable scale comes back without a percent sign.
    if (!scale) {
        return fromUtf8(value);
    }
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // Percentages use a fixed limit of three decimals, not the precision of the text: "0.3333"
    // gives 33.330 and then "33.33", and "0.12345678" gives "12.346".
    QString digits = plain.toString(*scale * 100.0, 'f', 3);
    // Between 0 and 3 fraction digits: trailing zeros and a bare decimal point go.
    if (digits.contains(plain.decimalPoint())) {
        while (digits.endsWith(plain.zeroDigit())) {
            digits.chop(plain.zeroDigit().size());
        }
        if (digits.endsWith(plain.decimalPoint())) {
            digits.chop(plain.decimalPoint().size());
        }
    }
    // The locale's minus may be longer than one character, so its whole length is replaced. This
    // gives the same U+2212 that formatDecimal writes.
    if (digits.startsWith(plain.negativeSign())) {
        digits.replace(0, plain.negativeSign().size(), QChar(0x2212));
    }
    return digits + plain.percent();
}

UnicodeText unicode(std::string_view decimalText) {
    // The upper bound makes the cast to 32 bits below lossless.
    const auto number = number_text::parseUnsigned(decimalText, 0xFFFF'FFFFu);
    if (!number || decimalText.starts_with('+') || decimalText.starts_with('-')) {
        return {fromUtf8(decimalText), std::nullopt};
    }
    const auto value = static_cast<std::uint32_t>(*number);
    // Pads to at least four hexadecimal digits but never cuts: "65" becomes U+0041 and "128512"
    // becomes U+1F600.
    UnicodeText result{QStringLiteral("U+%1").arg(value, 4, 16, QChar('0')).toUpper(), std::nullopt};
    // Surrogates and numbers past the last code point are no scalar values, so they keep their
    // code and get no name.
    if (value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        char buffer[256];
        UErrorCode error = U_ZERO_ERROR;
        const int32_t length =
            u_charName(static_cast<UChar32>(value), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &error);
        // A length of zero means the character has no name, as for the control character "10",
        // which shows just U+000A. A name too long for the buffer reports an error and is left out
        // as well.
        if (U_SUCCESS(error) && length > 0) {
            result.name = QString::fromLatin1(buffer, length);
        }
    }
    return result;
}

QString plainText(const DiffOutlineValue& value, const std::vector<QColor>& labelColors, const QLocale& locale) {
    using V = DiffOutlineValue;
    return std::visit(
        [&](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, V::Bool>) {
                return boolean(v.text);
            } else if constexpr (std::is_same_v<T, V::Number>) {
                return number(v.text, v.type, locale);
            } else if constexpr (std::is_same_v<T, V::String>) {
                return string(v.string, locale);
            } else if constexpr (std::is_same_v<T, V::Name>) {
                return fromUtf8(v.text);
            } else if constexpr (std::is_same_v<T, V::Data>) {
                return data(v.bytes.size());
            } else if constexpr (std::is_same_v<T, V::ListCount> || std::is_same_v<T, V::KeyValueCount>) {
                return count(v.count);
            } else if constexpr (std::is_same_v<T, V::UnchangedRange>) {
                return unchangedRange(v.count);
            } else if constexpr (std::is_same_v<T, V::ColorLabel>) {
                return colorLabel(v.text, labelColors).name;
            } else if constexpr (std::is_same_v<T, V::CustomColorLabel>) {
                return customColorLabel(v).name;
            } else if constexpr (std::is_same_v<T, V::GeometryValue>) {
                return geometryPart(v.type, v.x.value, locale) + QLatin1Char(' ') +
                       geometryPart(v.type, v.y.value, locale);
            } else if constexpr (std::is_same_v<T, V::Node>) {
                return number(v.x.value, V::NumberType::unit, locale) + QLatin1Char(' ') +
                       number(v.y.value, V::NumberType::unit, locale);
            } else if constexpr (std::is_same_v<T, V::Unicode>) {
                const auto shown = unicode(v.text);
                return shown.name ? shown.code + QLatin1Char(' ') + *shown.name : shown.code;
            } else {
                // Reached by each alternative without a branch above, so a new kind of value shows
                // as empty text until it gets one.
                return QString();
            }
        },
        value.value);
}

// MARK: Modification hints

namespace {

/// A number text read whole, with the fraction digits it was written with.
struct WrittenNumber {
    double value = 0;
    // Taken from the text, since the double alone cannot tell "12" from "12.00".
    int decimals = 0;
};

/// The whole text as a decimal number; none for anything else.
std::optional<WrittenNumber> wholeNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(QString::fromUtf8(text.data(), qsizetype(text.size())), &ok);
    // Texts such as "inf" and "nan" can convert successfully, so finiteness is checked separately.
    return ok && std::isfinite(value) ? std::optional(WrittenNumber{value, fractionDigits(text)}) : std::nullopt;
}

/// The difference of two written numbers, rounded to the finer of their two precisions: 344.9 − 344.935 is
/// −0.035, not the double −0.035000000000025.
std::pair<double, int> difference(const WrittenNumber& from, const WrittenNumber& to) {
    const int decimals = std::max(from.decimals, to.decimals);
    const double scale = std::pow(10.0, decimals);
    const double delta = to.value - from.value;
    // For 344.935 to 344.9 the scale is 1000, so the delta becomes -35 after rounding and -0.035
    // after division. Past 9.0e15 a double can no longer resolve the scaled digits, and the raw
    // delta is kept.
    const double rounded = std::fabs(delta) * scale < 9.0e15 ? std::round(delta * scale) / scale : delta;
    // Turns a negative zero into plain zero.
    return {rounded == 0 ? 0.0 : rounded, decimals};
}

} // namespace

QString amountText(double delta, int decimals, const QLocale& locale) {
    // A zero delta counts as an increase: going from "1" to "1.0" gives "+0".
    return (delta < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + decimalMagnitude(delta, decimals, locale);
}

QString movementText(DiffOutlineValue::Geometry type, double dx, double dy, int decimals, const QLocale& locale) {
    const bool arrows = type == DiffOutlineValue::Geometry::point;
    const auto part = [&](double delta, const char16_t* increase, const char16_t* decrease) {
        // An empty part marks an axis that did not move, and the joining below relies on it to
        // leave out the blank.
        if (delta == 0) {
            return QString();
        }
        if (arrows) {
            return QString::fromUtf16(delta > 0 ? increase : decrease) + decimalMagnitude(delta, decimals, locale);
        }
        return amountText(delta, decimals, locale);
    };
    // A positive dx points right and a positive dy points up: a point moved by 5 and -3 shows "▶5
    // ▼3", while a size changed by the same amounts shows "+5 −3".
    const QString horizontal = part(dx, u"\u25B6", u"\u25C0");
    const QString vertical = part(dy, u"\u25B2", u"\u25BC");
    if (!horizontal.isEmpty() && !vertical.isEmpty()) {
        return horizontal + QLatin1Char(' ') + vertical;
    }
    // At most one part has text here, so no blank is needed. If neither axis moved, the result is
    // an empty string.
    return horizontal + vertical;
}

// Tries numbers, then strings, then coordinate pairs. The target must hold the same alternative as
// the own value, otherwise there is no hint.
std::optional<QString> modificationHint(const DiffOutlineValue& own, const DiffOutlineValue& target, bool isModified,
                                        const QLocale& locale) {
    using V = DiffOutlineValue;
    if (!isModified) {
        return std::nullopt;
    }
    const auto amount = [&](std::string_view from, std::string_view to) -> std::optional<QString> {
        const auto a = wholeNumber(from);
        const auto b = wholeNumber(to);
        if (!a || !b) {
            return std::nullopt;
        }
        const auto [delta, decimals] = difference(*a, *b);
        return amountText(delta, decimals, locale);
    };
    if (const auto* number = own.as<V::Number>()) {
        const auto* other = target.as<V::Number>();
        // An angle is not compared with a plain number, as the difference would have no common
        // unit.
        return other && other->type == number->type ? amount(number->text, other->text) : std::nullopt;
    }
    if (const auto* string = own.as<V::String>()) {
        const auto* other = target.as<V::String>();
        const auto unquoted = [](const PropertyListString& s) {
            return s.options.contains(PropertyList::StringOptions::unquoted);
        };
        // Both sides must be unquoted, matching string(), which shows only unquoted strings as
        // numbers.
        if (!other || !unquoted(string->string) || !unquoted(other->string)) {
            return std::nullopt;
        }
        return amount(string->string.value, other->string.value);
    }
    // Coordinates of the own value and the target (a geometry value or a node, either of them).
    const auto coordinates = [](const V& value) -> std::optional<std::pair<std::string, std::string>> {
        if (const auto* geometry = value.as<V::GeometryValue>()) {
            return std::pair(geometry->x.value, geometry->y.value);
        }
        if (const auto* node = value.as<V::Node>()) {
            return std::pair(node->x.value, node->y.value);
        }
        return std::nullopt;
    };
    const auto* geometry = own.as<V::GeometryValue>();
    const auto* node = own.as<V::Node>();
    if (!geometry && !node) {
        return std::nullopt;
    }
    // A geometry value pairs only with a geometry value and a node only with a node, although
    // coordinates() reads both.
    const bool targetFits = geometry ? target.as<V::GeometryValue>() != nullptr : target.as<V::Node>() != nullptr;
    const auto from = coordinates(own);
    const auto to = targetFits ? coordinates(target) : std::nullopt;
    if (!from || !to) {
        return std::nullopt;
    }
    const auto x0 = wholeNumber(from->first), y0 = wholeNumber(from->second);
    const auto x1 = wholeNumber(to->first), y1 = wholeNumber(to->second);
    // One unreadable coordinate drops the whole hint, so a movement along one axis is not shown as
    // if it were complete.
    if (!x0 || !y0 || !x1 || !y1) {
        return std::nullopt;
    }
    const auto [dx, xDecimals] = difference(*x0, *x1);
    const auto [dy, yDecimals] = difference(*y0, *y1);
    // A node is treated as a point and gets arrows. Both axes share the finer precision, which
    // adds no stray zeros because they are trimmed: 5 and 0.25 show "▶5 ▲0.25".
    return movementText(geometry ? geometry->type : V::Geometry::point, dx, dy, std::max(xDecimals, yDecimals), locale);
}

NodeSymbol nodeSymbol(std::string_view typeText) {
    if (typeText == "l" || typeText == "c") {
        return NodeSymbol::corner;
    }
    if (typeText == "ls" || typeText == "cs") {
        return NodeSymbol::smooth;
    }
    // Any other text, including an empty one, counts as off-curve.
    return NodeSymbol::offCurve;
}

} // namespace quorvel::ValueText

namespace quorvel {

int DiffOutlineValue::reuseKind() const noexcept {
    // Entries follow the order of the variant's alternatives, so adding or moving an alternative
    // means changing this table too. Equal numbers put alternatives into one kind: those at index
    // 0, 1 and 4 share kind 1.
    static constexpr std::array<int, 14> kinds{1, 1, 2, 3, 1, 3, 3, 3, 4, 4, 5, 6, 7, 0};
    return kinds[value.index()];
}

} // namespace quorvel
