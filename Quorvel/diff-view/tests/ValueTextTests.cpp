// The display texts of values, with the English locale.

#include <gtest/gtest.h>

#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/ValueText.hpp"

namespace quorvel {
namespace {

using Value = DiffOutlineValue;
// Pins down the exact texts, colours, symbols, change hints, widths and header titles that the
// value column shows. A test mostly lists inputs with their expected results and runs them through
// one function, naming the failing row by its text or name. Values arrive as the strings they were
// written as and are formatted on the way out, so a text that does not read as a number comes back
// unchanged. The locale is fixed and passed in where numbers are formatted, which keeps decimal
// points independent of the machine's settings.
const QLocale english(QLocale::English, QLocale::UnitedStates);

// A changed value must never read the same on both sides: numbers keep the decimals they were written with.
TEST(ValueText, NumbersShowTheDecimalsTheyAreWrittenWithAndTheMinusSign) {
    struct Case {
        const char* text;
        Value::NumberType type;
        QString shown;
    };
    // Trailing zeros go, so 100.20 shows as 100.2 and 100.0 as 100, and exponents are written out:
    // 2.5E2 gives 250. The long fraction ends after twelve decimals. The minus is U+2212 instead
    // of a hyphen, and -0.0 loses it. Thousands are not grouped. 0x10 does not count as a number
    // and stays as it is, and an empty text stays empty.
    const Case cases[] = {
        {"-12", Value::NumberType::unit, QStringLiteral("\u221212")},
        {"12.5", Value::NumberType::unit, QStringLiteral("12.5")},
        {"13.5", Value::NumberType::unit, QStringLiteral("13.5")},
        {"344.935", Value::NumberType::unit, QStringLiteral("344.935")},
        {"344.9", Value::NumberType::unit, QStringLiteral("344.9")},
        {"100.20", Value::NumberType::unit, QStringLiteral("100.2")},
        {"100.0", Value::NumberType::unit, QStringLiteral("100")},
        {"1e-3", Value::NumberType::unit, QStringLiteral("0.001")},
        {"2.5E2", Value::NumberType::unit, QStringLiteral("250")},
        {"-0.0", Value::NumberType::unit, QStringLiteral("0")},
        {"0.1234567890123456", Value::NumberType::unit, QStringLiteral("0.123456789012")},
        {"1234567", Value::NumberType::unit, QStringLiteral("1234567")},
        {"abc", Value::NumberType::unit, QStringLiteral("abc")},
        {"0x10", Value::NumberType::unit, QStringLiteral("0x10")},
        {"", Value::NumberType::unit, QString()},
        {"15", Value::NumberType::angle, QStringLiteral("15\u00B0")},
        {"-0.4", Value::NumberType::unit, QStringLiteral("\u22120.4")},
        {"12.25", Value::NumberType::angle, QStringLiteral("12.25\u00B0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueText::number(c.text, c.type, english), c.shown) << c.text;
    }
}

TEST(ValueText, OnlyUnquotedStringsThatReadAsNumbersAreFormatted) {
    // Quotes make the difference: 0120.40 is a number when unquoted and loses its outer zeros, but
    // quoted it is text whose zeros must be kept.
    const PropertyListString unquoted{"0120.40", PropertyList::StringOptions::unquoted};
    const PropertyListString quoted{"0120.40", {}};
    const PropertyListString word{"hello", PropertyList::StringOptions::unquoted};
    EXPECT_EQ(ValueText::string(unquoted, english), QStringLiteral("120.4"));
    EXPECT_EQ(ValueText::string(quoted, english), QStringLiteral("0120.40"));
    EXPECT_EQ(ValueText::string(word, english), QStringLiteral("hello"));
}

TEST(ValueText, BooleansCountsAndData) {
    EXPECT_EQ(ValueText::boolean("1"), QStringLiteral("yes"));
    // The text is compared as it stands, so 01 and true are no more a yes than an empty text is.
    for (const char* other : {"0", "true", "", "01"}) {
        EXPECT_EQ(ValueText::boolean(other), QStringLiteral("no")) << other;
    }
    EXPECT_EQ(ValueText::data(3), QStringLiteral("3 bytes"));
    EXPECT_EQ(ValueText::count(4), QStringLiteral("4 values"));
    EXPECT_EQ(ValueText::unchangedRange(5), QStringLiteral("5 unchanged values"));
    EXPECT_EQ(ValueText::count(1), QStringLiteral("1 value"));
    EXPECT_EQ(ValueText::unchangedRange(1), QStringLiteral("1 unchanged value"));
    EXPECT_EQ(ValueText::data(1), QStringLiteral("1 byte"));
    EXPECT_EQ(ValueText::count(0), QStringLiteral("0 values"));
}

TEST(ValueText, ColorLabelsByTheHostsColours) {
    std::vector<QColor> colors;
    // Twelve hues 30 degrees apart, from 0 to 330, so a colour taken from a wrong index would not
    // compare equal.
    for (int index = 0; index < 12; ++index) {
        colors.push_back(QColor::fromHsv(index * 30, 200, 200));
    }
    struct Case {
        const char* text;
        QColor color;
        QString name;
    };
    // The list holds indices 0 to 11, so 12 is the first that has no colour and shows its own text
    // on transparent. +3 finds colour 3 but keeps its written text as the name, unlike 4 and 0,
    // which get names.
    const Case cases[] = {
        {"4", colors[4], QStringLiteral("Light Green")},       {"0", colors[0], QStringLiteral("Red")},
        {"12", QColor(Qt::transparent), QStringLiteral("12")}, {"+3", colors[3], QStringLiteral("+3")},
        {"-1", QColor(Qt::transparent), QStringLiteral("-1")}, {"", QColor(Qt::transparent), QString()},
        {"x", QColor(Qt::transparent), QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueText::colorLabel(c.text, colors), (ValueText::ColorLabel{c.color, c.name})) << c.text;
    }
    EXPECT_EQ(ValueText::colorLabel("2", {}).color, QColor(Qt::transparent)) << "a host without label colours";
}

TEST(ValueText, CustomColourShowsItsComponents) {
    const auto label = ValueText::customColorLabel({255, 0, 0, 128});
    EXPECT_EQ(label.name, QStringLiteral("255, 0, 0, 128"));
    EXPECT_EQ(label.color.red(), 255);
    EXPECT_EQ(label.color.alpha(), 128);
}

TEST(ValueText, GeometryParts) {
    using Geometry = Value::Geometry;
    EXPECT_EQ(ValueText::geometryPart(Geometry::point, "-20.5", english), QStringLiteral("\u221220.5"));
    EXPECT_EQ(ValueText::geometryPart(Geometry::slant, "10", english), QStringLiteral("10\u00B0"));
    // A scale is a factor, shown times 100 with a percent sign: 0.3333 gives 33.33%. A text that
    // is no number gets no sign.
    EXPECT_EQ(ValueText::geometryPart(Geometry::scale, "1.25", english), QStringLiteral("125%"));
    EXPECT_EQ(ValueText::geometryPart(Geometry::scale, "0.3333", english), QStringLiteral("33.33%"));
    EXPECT_EQ(ValueText::geometryPart(Geometry::scale, "1", english), QStringLiteral("100%"));
    EXPECT_EQ(ValueText::geometryPart(Geometry::scale, "wide", english), QStringLiteral("wide"));
}

TEST(ValueText, CodePointsWithTheirNames) {
    struct Case {
        const char* text;
        ValueText::UnicodeText shown;
    };
    // Input is a decimal number and output is hexadecimal: 65 is 0x41. 1114112 is 0x110000, one
    // past the last code point, and 55296 is 0xD800, the first surrogate; both are shown in
    // hexadecimal but have no name. Letters, negative numbers and 99999999999, which does not fit
    // 32 bits, come back as written.
    const Case cases[] = {
        {"65", {QStringLiteral("U+0041"), QStringLiteral("LATIN CAPITAL LETTER A")}},
        {"1114112", {QStringLiteral("U+110000"), std::nullopt}},
        {"55296", {QStringLiteral("U+D800"), std::nullopt}},
        {"A", {QStringLiteral("A"), std::nullopt}},
        {"-65", {QStringLiteral("-65"), std::nullopt}},
        {"99999999999", {QStringLiteral("99999999999"), std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueText::unicode(c.text), c.shown) << c.text;
    }
}

TEST(ValueText, ReuseKindsGroupTheCasesThatLookAlike) {
    // The kind is not the index of the variant: the fourteen values share the kinds 0 to 7. A name
    // has the kind of the counts, 3, and not that of a string, 2.
    const std::pair<Value, int> cases[] = {
        {Value::empty(), 0},
        {Value::boolean("1"), 1},
        {Value::number("1", Value::NumberType::unit), 1},
        {Value::data({}), 1},
        {Value::string({"a", {}}, Value::FontStyle::standard), 2},
        {Value::name("a", Value::FontStyle::standard), 3},
        {Value::listCount(1), 3},
        {Value::keyValueCount(1), 3},
        {Value::unchangedRange(1), 3},
        {Value::colorLabel("1"), 4},
        {Value::customColorLabel(1, 2, 3, 4), 4},
        {Value::geometry(Value::Geometry::point, {"1", false}, {"2", false}), 5},
        {Value::node({"1", false}, {"2", false}, {"l", false}), 6},
        {Value::unicode("65"), 7},
    };
    for (const auto& [value, kind] : cases) {
        EXPECT_EQ(value.reuseKind(), kind) << value.value.index();
    }
}

// The hint after a modified source value: how much a number grew, where a point moved; nothing for values whose
// texts are no numbers, for quoted strings, for kinds that differ, or for rows that are not modified.
TEST(ValueText, ModificationHintsOfModifiedValues) {
    using G = Value::Geometry;
    // The parts are flagged as changed throughout, even where both texts agree. The hint must
    // therefore come from the numbers: a size from 10, 10 to 10, 14 yields +4 alone.
    const auto part = [](const char* text) { return Value::DiffValue<std::string>{text, true}; };
    const auto point = [&](const char* x, const char* y) { return Value::geometry(G::point, part(x), part(y)); };
    const auto node = [&](const char* x, const char* y) { return Value::node(part(x), part(y), part("l")); };
    const auto unquoted = [](const char* text) {
        return Value::string({text, PropertyList::StringOptions::unquoted}, Value::FontStyle::standard);
    };
    const Value number10 = Value::number("10", Value::NumberType::unit);
    struct Case {
        const char* name;
        Value own;
        Value target;
        bool modified;
        // Nullopt means that no hint applies, while an empty string means that one applies but has
        // nothing to say, as for 1 against 1.0.
        std::optional<QString> hint;
    };
    // Numbers show target minus source with a sign. 344.9 minus 344.935 is not exact in binary, so
    // the difference has to be rounded to read -0.035. Points and nodes use arrows: from (0,5) to
    // (3,3) x grows by 3, which points right, and y falls by 2, which points down. A size has
    // signed numbers instead, and its part that stayed at 10 is left out.
    const Case cases[] = {
        {"number grew", number10, Value::number("15", Value::NumberType::unit), true, QStringLiteral("+5")},
        {"number shrank", number10, Value::number("7.5", Value::NumberType::unit), true, QStringLiteral("\u22122.5")},
        {"fraction without binary noise", Value::number("344.935", Value::NumberType::unit),
         Value::number("344.9", Value::NumberType::unit), true, QStringLiteral("\u22120.035")},
        {"width by a fifth", Value::number("100.2", Value::NumberType::unit),
         Value::number("100.4", Value::NumberType::unit), true, QStringLiteral("+0.2")},
        {"tiny step", Value::number("0.1", Value::NumberType::unit), Value::number("0.3", Value::NumberType::unit),
         true, QStringLiteral("+0.2")},
        {"unquoted fractions", unquoted("1.1"), unquoted("2.2"), true, QStringLiteral("+1.1")},
        {"other number type", number10, Value::number("15", Value::NumberType::angle), true, std::nullopt},
        {"not modified", number10, Value::number("15", Value::NumberType::unit), false, std::nullopt},
        {"no number", Value::number("x", Value::NumberType::unit), number10, true, std::nullopt},
        {"unquoted strings", unquoted("3"), unquoted("1"), true, QStringLiteral("\u22122")},
        {"quoted string", Value::string({"3", {}}, Value::FontStyle::standard), unquoted("1"), true, std::nullopt},
        {"point moved", point("0", "5"), point("3", "3"), true, QStringLiteral("\u25B63 \u25BC2")},
        {"size changed", Value::geometry(G::size, part("10"), part("10")),
         Value::geometry(G::size, part("10"), part("14")), true, QStringLiteral("+4")},
        {"same numbers", point("1", "2"), point("1.0", "2"), true, QString()},
        {"node moved", node("1", "1"), node("0", "2"), true, QStringLiteral("\u25C01 \u25B21")},
        {"node moved a little", node("344.935", "10.1"), node("344.9", "10.3"), true,
         QStringLiteral("\u25C00.035 \u25B20.2")},
        {"node against point", node("1", "1"), point("0", "2"), true, std::nullopt},
        {"target empty", number10, Value::empty(), true, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValueText::modificationHint(c.own, c.target, c.modified, english), c.hint) << c.name;
    }
}

// A value keeps its full width while the hint after it shrinks or goes: "278 512 ▸12" in a narrow cell shows
// "278 512" and what is left of the hint, never "278 …".
TEST(ValueCell, TheHintYieldsItsRoomBeforeTheValue) {
    using Widths = DiffOutlineValueDelegate::Widths;
    struct Case {
        const char* name;
        double available, value, hint;
        Widths expected;
    };
    // The hint gets what is left after the value and a gap of 6: 98 - 50 - 6 leaves 42 of its 49.
    // With 55 the rest is -1 and becomes 0. A value of 50 in a cell of 40 is cut to 40, and a
    // negative cell width counts as 0.
    const Case cases[] = {
        {"room for both", 200, 50, 40, {50, 40}},
        {"the hint is cut", 98, 50, 49, {50, 42}},
        {"no room left for the hint", 55, 50, 30, {50, 0}},
        {"a value wider than the cell", 40, 50, 30, {40, 0}},
        {"no value", 100, 0, 30, {0, 30}},
        {"no cell", -4, 50, 30, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiffOutlineValueDelegate::valueAndHintWidths(c.available, c.value, c.hint, 6), c.expected) << c.name;
    }
}

TEST(ValueText, NodeSymbolsByType) {
    using S = ValueText::NodeSymbol;
    // l and c are corners, and a trailing s makes them smooth. It changes nothing for q, and an
    // empty type counts as off-curve too.
    const std::pair<const char*, S> cases[] = {{"l", S::corner},    {"c", S::corner},   {"ls", S::smooth},
                                               {"cs", S::smooth},   {"o", S::offCurve}, {"q", S::offCurve},
                                               {"qs", S::offCurve}, {"", S::offCurve}};
    for (const auto& [type, symbol] : cases) {
        EXPECT_EQ(ValueText::nodeSymbol(type), symbol) << type;
    }
}

// The value column's header: one title for an added or deleted file, "Before" and "After" over the halves of a
// modified file's cells (mirrored from right to left); the plain column title below 80 points.
TEST(DiffOutlineHeaderView, ValueTitlesAndWhereTheyStand) {
    using Label = DiffOutlineHeaderView::Label;
    const QRectF frame(100, 0, 200, 20);
    EXPECT_TRUE(DiffOutlineHeaderView::valueTitles(Label::modified, QRectF(0, 0, 79, 20), Qt::LeftToRight).empty());
    EXPECT_EQ(DiffOutlineHeaderView::valueTitles(Label::modified, QRectF(0, 0, 80, 20), Qt::LeftToRight).size(), 2u);

    const auto deleted = DiffOutlineHeaderView::valueTitles(Label::deleted, frame, Qt::LeftToRight);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].first, QStringLiteral("Deleted"));
    // A single title starts 10 after the frame's left edge and runs to its right edge at 300.
    EXPECT_EQ(deleted[0].second, QRectF(110, 0, 190, 20));
    EXPECT_EQ(DiffOutlineHeaderView::valueTitles(Label::added, frame, Qt::LeftToRight)[0].first,
              QStringLiteral("Added"));

    const auto leftToRight = DiffOutlineHeaderView::valueTitles(Label::modified, frame, Qt::LeftToRight);
    ASSERT_EQ(leftToRight.size(), 2u);
    // The middle is at 200. Before runs from 110 to 197, 3 short of the middle, and After from
    // 205, 5 past it, to the edge at 300.
    EXPECT_EQ(leftToRight[0], std::pair(QStringLiteral("Before"), QRectF(110, 0, 87, 20)));
    EXPECT_EQ(leftToRight[1], std::pair(QStringLiteral("After"), QRectF(205, 0, 95, 20)));
    const auto rightToLeft = DiffOutlineHeaderView::valueTitles(Label::modified, frame, Qt::RightToLeft);
    // Mirrored within 100 to 300, so 110 to 197 turns into 203 to 290 and Before stands on the
    // right.
    EXPECT_EQ(rightToLeft[0], std::pair(QStringLiteral("Before"), QRectF(203, 0, 87, 20)));
    EXPECT_EQ(rightToLeft[1], std::pair(QStringLiteral("After"), QRectF(100, 0, 95, 20)));
}

} // namespace
} // namespace quorvel
