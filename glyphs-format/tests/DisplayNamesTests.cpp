/*
 * Checks the display texts given to a font file's keys and metric types, and the lookups that lead
 * to them. Fields are passed around as pointers to data members, so a single table row can read a
 * text out of an instance and also drive the static lookup functions. The last test asks the
 * string table directly by key, with a fallback for keys it lacks.
 */
#include <gtest/gtest.h>

#include "glyphs-format/DisplayKeyNames.hpp"
#include "glyphs-format/DisplayMetricNames.hpp"
#include "glyphs-format/StringTable.hpp"

namespace quorvel {
namespace {

// The member name and the file key can differ: `attributes` is stored as "attr", and `case_` needs
// its underscore because `case` is a C++ keyword.
struct KeyCase {
    DisplayKeyNames::Field field;
    std::string_view fileKey;
    std::string_view english;
};

TEST(DisplayKeyNamesTest, EnglishNamesAndFileKeys) {
    // Texts need not be unique: metricVertOrigin and vertOrigin both read "Vertical Origin", so a
    // text cannot be mapped back to one key. The two left kerning rows differ by only a colon.
    const KeyCase cases[] = {
        {&DisplayKeyNames::associatedMasterId, "associatedMasterId", "Associated Master ID"},
        {&DisplayKeyNames::x, "x", "X"},
        {&DisplayKeyNames::attributes, "attr", "Attributes"},
        {&DisplayKeyNames::position, "pos", "Position"},
        {&DisplayKeyNames::reference, "ref", "Reference"},
        {&DisplayKeyNames::appVersion, ".appVersion", "App Version"},
        {&DisplayKeyNames::formatVersion, ".formatVersion", "Format Version"},
        {&DisplayKeyNames::leftKerningGroup, "leftKerningGroup", "Kerning Group: Left"},
        {&DisplayKeyNames::kernLeft, "kernLeft", "Kerning Group Left"},
        {&DisplayKeyNames::featurePrefixes, "featurePrefixes", "Prefixes"},
        {&DisplayKeyNames::fontMaster, "fontMaster", "Masters"},
        {&DisplayKeyNames::piece, "piece", "Piece Values"},
        {&DisplayKeyNames::unitsPerEm, "unitsPerEm", "UPM"},
        {&DisplayKeyNames::subCategory, "subCategory", "Subcategory"},
        {&DisplayKeyNames::disablesAutomaticAlignment, "disablesAutomaticAlignment", "Disable Automatic Alignment"},
        {&DisplayKeyNames::metricVertOrigin, "metricVertOrigin", "Vertical Origin"},
        {&DisplayKeyNames::vertOrigin, "vertOrigin", "Vertical Origin"},
        {&DisplayKeyNames::metricWidth, "metricWidth", "Width"},
        {&DisplayKeyNames::case_, "case", "Case"},
        {&DisplayKeyNames::y, "y", "Y"},
        {&DisplayKeyNames::text, "text", "Text"}, // an annotation's text, which the list of keys lacked
    };
    // These references own nothing; they rely on the instances being kept alive elsewhere, in line
    // with the single-instance test below.
    const auto& standard = *DisplayKeyNames::standard();
    const auto& shared = *DisplayKeyNames::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileKey);
        EXPECT_EQ(standard.*c.field, c.english);
        // Only English texts are compiled in, so the localized names read like the English ones.
        EXPECT_EQ(shared.*c.field, c.english);
        EXPECT_EQ(DisplayKeyNames::fileKey(c.field), c.fileKey);
        // A failed lookup tests false and cannot equal a real member pointer, so this also fails
        // for an unknown key.
        EXPECT_EQ(DisplayKeyNames::field(c.fileKey), c.field);
    }
    // Only the file key finds a field; the spelled-out field name is not a key of the file.
    EXPECT_FALSE(DisplayKeyNames::field("attributes"));
    EXPECT_FALSE(DisplayKeyNames::field("over"));
}

TEST(DisplayKeyNamesTest, SharedInstancesAreBuiltOnce) {
    // Addresses are compared, not contents: two equal copies would fail.
    EXPECT_EQ(DisplayKeyNames::shared().get(), DisplayKeyNames::shared().get());
    EXPECT_EQ(DisplayKeyNames::standard().get(), DisplayKeyNames::standard().get());
    EXPECT_EQ(DisplayMetricNames::shared().get(), DisplayMetricNames::shared().get());
}

TEST(DisplayMetricNamesTest, EnglishNamesTypesAndLookupKeys) {
    // `type` is the spelling looked up and is irregular ("cap height" but "midHeight"), while
    // `key` is evenly hyphenated ("cap-height", "mid-height"). Replacing spaces would therefore
    // not turn one into the other.
    struct Case {
        DisplayMetricNames::Field field;
        std::string_view type;
        std::string_view key;
        std::string_view english;
    };
    const Case cases[] = {
        {&DisplayMetricNames::ascender, "ascender", "metric.type.ascender", "Ascender"},
        {&DisplayMetricNames::capHeight, "cap height", "metric.type.cap-height", "Cap Height"},
        {&DisplayMetricNames::slantHeight, "slant height", "metric.type.slant-height", "Slant Height"},
        {&DisplayMetricNames::xHeight, "x-height", "metric.type.x-height", "x-Height"},
        {&DisplayMetricNames::midHeight, "midHeight", "metric.type.mid-height", "Mid Height"},
        {&DisplayMetricNames::bodyHeight, "bodyHeight", "metric.type.body-height", "Body Height"},
        {&DisplayMetricNames::descender, "descender", "metric.type.descender", "Descender"},
        {&DisplayMetricNames::baseline, "baseline", "metric.type.baseline", "Baseline"},
        {&DisplayMetricNames::italicAngle, "italic angle", "metric.type.italic-angle", "Italic Angle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The standard smart pointers do not overload `->*`, so the raw pointer is taken first.
        EXPECT_EQ(DisplayMetricNames::standard().get()->*c.field, c.english);
        EXPECT_EQ(DisplayMetricNames::shared().get()->*c.field, c.english);
        EXPECT_EQ(DisplayMetricNames::field(c.type), c.field);
        EXPECT_EQ(DisplayMetricNames::lookupKey(c.field), c.key);
    }
    // Matching is exact: a space instead of the hyphen, or the capitals of the English text, find
    // nothing.
    EXPECT_FALSE(DisplayMetricNames::field("x height"));
    EXPECT_FALSE(DisplayMetricNames::field("Cap Height"));
}

TEST(StringTableTest, GlyphsFileKeyTable) {
    const auto& table = StringTable::glyphsFileKey();
    EXPECT_EQ(table.name(), "GlyphsFileKey");
    // No expected text is "?", so a missing key would show up as a mismatch.
    EXPECT_EQ(table.text("attr", "?"), "Attributes");
    EXPECT_EQ(table.text("metric.type.x-height", "?"), "x-Height");
    // "attributes" is the member's name, not a key of the table, so the caller's fallback comes
    // back.
    EXPECT_EQ(table.text("attributes", "fallback"), "fallback");
    EXPECT_EQ(table.entry("exports")->comment, "Whether to export something or not");
    EXPECT_EQ(table.entry("script")->comment, "Script as in Latin, Cyrillic, Greek, etc.");
    EXPECT_EQ(table.entry("case")->comment, "Case as in upper case, lower case, small caps, etc.");
    // An entry without a remark is still found; its comment is then an empty string.
    EXPECT_EQ(table.entry("name")->comment, "");
}

} // namespace
} // namespace quorvel
