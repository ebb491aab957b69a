#pragma once

// The display texts and colours of the values of the structural diff: pure functions of the value, the locale
// and the host's label colours. The cells of the value column draw what these answer.
//
//     ValueText::number("-12", DiffOutlineValue::NumberType::unit)   // "−12" (U+2212)
//     ValueText::unicode("65")                                        // {"U+0041", "LATIN CAPITAL LETTER A"}

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QLocale>
#include <QString>

#include "Quorvel/diff-view/DiffOutlineValue.hpp"

namespace quorvel::ValueText {

/// A number text read as a decimal (full stop, no locale) and shown with the fraction digits it was written with
/// (at most 12, trailing zeros dropped: "344.935", "100.2", "12"), without grouping, with U+2212 as minus; "°"
/// appended for angles. A text that is no number comes back as it is.
QString number(std::string_view text, DiffOutlineValue::NumberType type, const QLocale& locale = QLocale());
/// A string as written: an unquoted string that reads as a number is shown as a number, anything else unchanged.
QString string(const PropertyListString& string, const QLocale& locale = QLocale());
/// "yes" for exactly "1", "no" for anything else.
QString boolean(std::string_view text);
/// "n bytes".
QString data(std::size_t count);
/// "n values".
QString count(std::int64_t count);
/// "n unchanged values".
QString unchangedRange(std::int64_t count);

struct ColorLabel {
    QColor color;
    QString name;
    friend bool operator==(const ColorLabel&, const ColorLabel&) = default;
};
/// The host's label colour at the index the text names, with its name; the clear colour and the text itself
/// for a text that is no index into the colours.
ColorLabel colorLabel(std::string_view text, const std::vector<QColor>& labelColors);
/// The colour of four 0–255 components with the components as its name ("255, 0, 0, 128").
ColorLabel customColorLabel(const DiffOutlineValue::CustomColorLabel& components);

/// One part of a coordinate pair: a number, a number in degrees (slant) or a percentage (scale).
QString geometryPart(DiffOutlineValue::Geometry type, std::string_view text, const QLocale& locale = QLocale());

struct UnicodeText {
    QString code;
    /// The character's name, when the text is a scalar value that has one.
    std::optional<QString> name;
    friend bool operator==(const UnicodeText&, const UnicodeText&) = default;
};
/// "U+0041" and its name for "65"; an unreadable text unchanged without a name.
UnicodeText unicode(std::string_view decimalText);

/// The text a value shows as one line (the parts of compound values joined by blanks); empty for `empty`.
QString plainText(const DiffOutlineValue& value, const std::vector<QColor>& labelColors,
                  const QLocale& locale = QLocale());

/// How a modified value changed, shown after the source value: a signed amount for numbers (and unquoted number
/// strings), a movement for coordinate pairs and nodes, computed to the finer precision of the two texts
/// ("344.935" → "344.9" gives "−0.035"). None for any other value, for a status other than
/// `modified`, or when a text does not read as a number.
std::optional<QString> modificationHint(const DiffOutlineValue& own, const DiffOutlineValue& target, bool isModified,
                                        const QLocale& locale = QLocale());
/// "+5", "−0.035" (U+2212), with at most `decimals` fraction digits, trailing zeros dropped.
QString amountText(double delta, int decimals, const QLocale& locale = QLocale());
/// The movement of a coordinate pair: for points ▶/◀ and ▲/▼ before the magnitudes, for other kinds "+" or
/// U+2212; a part that did not change is left out.
QString movementText(DiffOutlineValue::Geometry type, double dx, double dy, int decimals,
                     const QLocale& locale = QLocale());

/// What the node symbol of a node type text is.
enum class NodeSymbol { corner, smooth, offCurve };
NodeSymbol nodeSymbol(std::string_view typeText);

} // namespace quorvel::ValueText
