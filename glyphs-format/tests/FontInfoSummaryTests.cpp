/*
 * Tests how a font's format version, axes, metrics and masters are summarized from a property
 * list, and how that summary is written to JSON and read back. Reading a property list gives a
 * summary, whose sections may be unset, or throws an error with a kind that tells what was wrong.
 * Two small helpers turn a text into one of these outcomes, so that most tests are tables of
 * inputs and expected results. Damaged JSON is reported through a separate exception type,
 * DecodingError.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "glyphs-format/FontInfoSummary.hpp"

#include "foundation/DecodingError.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using Kind = FontInfoSummary::Error::Kind;

FontInfoSummary summaryOf(std::string_view text) {
    return FontInfoSummary(PropertyList::decode(text));
}

// Gives the kind of error, or nothing if the text is accepted, so comparing the result with a kind
// also fails when no error occurs. Exceptions of other types are not caught here and fail the
// calling test.
std::optional<Kind> errorOf(std::string_view text) {
    try {
        summaryOf(text);
    } catch (const FontInfoSummary::Error& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(FontInfoSummaryTest, FormatVersion) {
    struct Case {
        std::string_view text;
        std::optional<int> version; // none: missingFormatVersion
    };
    // The version must lie between 0 and 255: 255 passes, 256 and -1 do not. A sign is accepted if
    // the value stays in range, so "+3" is 3 and "-0" is 0. A leading space, a fraction, an empty
    // text or a list is refused. A missing key is no error and means format 2, unlike a key with
    // an unreadable value.
    const Case cases[] = {
        {R"({.formatVersion = 3;})", 3},     {R"({.formatVersion = "+3";})", 3},  {R"({.formatVersion = "-0";})", 0},
        {R"({.formatVersion = 255;})", 255}, {R"({.formatVersion = 256;})", {}},  {R"({.formatVersion = -1;})", {}},
        {R"({.formatVersion = 3.0;})", {}},  {R"({.formatVersion = " 3";})", {}}, {R"({.formatVersion = "";})", {}},
        {R"({.formatVersion = (3);})", {}},  {R"({versionMajor = 1;})", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        if (c.version) {
            auto summary = summaryOf(c.text);
            EXPECT_EQ(summary.formatVersion(), *c.version);
            // Sections that the text does not mention stay unset, which is different from being
            // empty.
            EXPECT_FALSE(summary.axes());
            EXPECT_FALSE(summary.metrics());
            EXPECT_FALSE(summary.masters());
        } else {
            EXPECT_EQ(errorOf(c.text), Kind::missingFormatVersion);
        }
    }
    // A list at the top level has its own error kind and is not reported as a missing version.
    EXPECT_EQ(errorOf("(a, b)"), Kind::nonDictionaryTopLevel);
}

TEST(FontInfoSummaryTest, FormatTwoMastersAreNamedByTheirWeightWidthAndCustomNames) {
    struct Case {
        std::string_view master;
        std::string_view name;
    };
    // An explicit name wins, so ExtraLight is kept although the weight says Light. Otherwise
    // weight, width and custom are joined with spaces in that order, and a "Regular" part is
    // dropped: Regular and Condensed give "Condensed". If nothing remains, the name is "Regular".
    const Case cases[] = {
        {"{id = a; name = ExtraLight; weight = Light;}", "ExtraLight"},
        {"{id = a;}", "Regular"},
        {"{id = a; weight = Bold;}", "Bold"},
        {"{id = a; weight = Regular; width = Condensed;}", "Condensed"},
        {"{id = a; weight = Bold; width = Condensed; custom = Extra;}", "Bold Condensed Extra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.master));
        // The text has no ".formatVersion", which is what makes it format 2.
        auto summary = summaryOf("{fontMaster = (" + std::string(c.master) + ");}");
        EXPECT_EQ(summary.formatVersion(), 2);
        // These two stop the test on failure because the line after them dereferences both
        // results.
        ASSERT_TRUE(summary.masters());
        ASSERT_TRUE(summary.masters()->find("a"));
        EXPECT_EQ(summary.masters()->find("a")->name, c.name);
    }
    // Format 3 masters have a name; one without is malformed.
    EXPECT_EQ(errorOf("{.formatVersion = 3; fontMaster = ({id = a;});}"), Kind::missingMasterName);
}

TEST(FontInfoSummaryTest, ErrorsInOrderOfReading) {
    struct Case {
        std::string_view text;
        Kind kind;
    };
    // The first problem met is the one reported. Axes come before masters, so (x) and (y) together
    // give the axis error, and in (wght, {name = W;}) the bare string is met before the missing
    // tag. Within a master the id is checked before the name, so an empty one lacks its id. A tag
    // or name that is a list counts as missing.
    const Case cases[] = {
        {R"({.formatVersion = 3; axes = ({name = Weight;});})", Kind::missingAxisTag},
        {R"({.formatVersion = 3; axes = (wght);})", Kind::unexpectedAxisFormat},
        {R"({.formatVersion = 3; axes = (wght, {name = W;});})", Kind::unexpectedAxisFormat},
        {R"({.formatVersion = 3; axes = ({tag = (a);});})", Kind::missingAxisTag},
        {R"({.formatVersion = 3; axes = (x); fontMaster = (y);})", Kind::unexpectedAxisFormat},
        {R"({.formatVersion = 3; fontMaster = (y);})", Kind::unexpectedMasterFormat},
        {R"({.formatVersion = 3; fontMaster = ({id = m01;});})", Kind::missingMasterName},
        {R"({.formatVersion = 3; fontMaster = ({});})", Kind::missingMasterId},
        {R"({.formatVersion = 3; fontMaster = ({id = m01; name = (R);});})", Kind::missingMasterName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(errorOf(c.text), c.kind);
    }
}

TEST(FontInfoSummaryTest, AxisValueErrorsCarryTheOffendingValue) {
    try {
        // The values are read in order, and "1e3" is accepted as a number, so the error carries
        // the third one, "abc".
        summaryOf(R"({.formatVersion = 3; fontMaster = ({id = m; name = R; axesValues = (100, "1e3", abc);});})");
        // FAIL() returns from the test instead of throwing, so the handler below cannot swallow
        // it.
        FAIL();
    } catch (const FontInfoSummary::Error& error) {
        EXPECT_EQ(error.kind(), Kind::nonDoubleAxisValue);
        EXPECT_EQ(error.text(), "abc");
    }
    try {
        // A nested list is not text at all, so it has a different kind and the error carries the
        // value itself.
        summaryOf(R"({.formatVersion = 3; fontMaster = ({id = m; name = R; axesValues = (100, (1, 2));});})");
        FAIL();
    } catch (const FontInfoSummary::Error& error) {
        EXPECT_EQ(error.kind(), Kind::nonStringAxisValue);
        ASSERT_TRUE(error.value());
        EXPECT_TRUE(error.value()->valueEquals(PropertyList::decode("(1, 2)")));
    }
    // Surrounding space is not trimmed: " 1" is no number here.
    EXPECT_EQ(errorOf(R"({.formatVersion = 3; fontMaster = ({id = m; name = R; axesValues = (" 1");});})"),
              Kind::nonDoubleAxisValue);
}

TEST(FontInfoSummaryTest, AxesMetricsAndMasters) {
    // The sample mixes complete and partial entries: an axis without a name, a metric that is a
    // bare string, and an id used twice.
    auto summary = summaryOf(R"({
.formatVersion = 3;
axes = ({name = Weight; tag = wght;}, {tag = wdth;});
metrics = (x, {name = a;}, {type = "x-height";});
fontMaster = (
{id = m01; name = Light; axesValues = (100, "1e3");},
{id = m02; name = Bold;},
{id = m01; name = Regular; axesValues = ();}
);
})");
    ASSERT_TRUE(summary.axes());
    ASSERT_EQ(summary.axes()->size(), 2u);
    EXPECT_EQ((*summary.axes())[0].tag, "wght");
    EXPECT_EQ((*summary.axes())[1].tag, "wdth");
    ASSERT_TRUE(summary.metrics());
    // The bare x still counts as a metric with neither name nor type, so the entries after it keep
    // their positions.
    ASSERT_EQ(summary.metrics()->size(), 3u);
    EXPECT_FALSE((*summary.metrics())[0].name);
    EXPECT_FALSE((*summary.metrics())[0].type);
    EXPECT_EQ((*summary.metrics())[1].name, "a");
    EXPECT_FALSE((*summary.metrics())[1].type);
    EXPECT_FALSE((*summary.metrics())[2].name);
    EXPECT_EQ((*summary.metrics())[2].type, "x-height");
    ASSERT_TRUE(summary.masters());
    const auto& masters = *summary.masters();
    ASSERT_EQ(masters.size(), 2u);
    // A repeated id keeps the first place and takes the last master.
    EXPECT_EQ(masters.entries()[0].first, "m01");
    EXPECT_EQ(masters.entries()[0].second.name, "Regular");
    // The later m01 replaces the earlier one whole: its empty list stands, and the values 100 and
    // 1000 are gone. An empty list is kept apart from none, which is what m02 has.
    EXPECT_EQ(masters.entries()[0].second.axisValues, std::vector<double>{});
    EXPECT_EQ(masters.entries()[1].first, "m02");
    EXPECT_FALSE(masters.find("m02")->axisValues);
    // An unknown id gives a null pointer, so callers must check before they dereference.
    EXPECT_EQ(masters.find("m03"), nullptr);

    // A section that is not a list at all (a string, a number, a dictionary) is left unset without
    // an error.
    auto odd = summaryOf(R"({.formatVersion = 2; axes = wght; metrics = 3; fontMaster = {};})");
    EXPECT_FALSE(odd.axes());
    EXPECT_FALSE(odd.metrics());
    EXPECT_FALSE(odd.masters());
    // An empty list gives a section that is set and has no elements.
    auto empty = summaryOf(R"({.formatVersion = 3; axes = (); fontMaster = ();})");
    EXPECT_TRUE(empty.axes() && empty.axes()->empty());
    EXPECT_TRUE(empty.masters() && empty.masters()->empty());
}

TEST(FontInfoSummaryTest, CodedFormRoundTrip) {
    // Master B stands before A, so an encoding that sorted by id would be noticed.
    auto summary = summaryOf(R"({.formatVersion = 3; axes = ({tag = wght;}); metrics = ({type = ascender;}, {});
fontMaster = ({id = B; name = Bold; axesValues = (700);}, {id = A; name = Light;});})");
    auto json = summary.encoded();
    // Masters are written as one flat list of alternating ids and masters. A default
    // nlohmann::json object sorts its keys and would put A first. Values that are unset, such as
    // the axis values of A, get no key.
    EXPECT_EQ(json["masters"], nlohmann::json::parse(R"(["B", {"name": "Bold", "axisValues": [700.0]},
                                                           "A", {"name": "Light"}])"));
    EXPECT_EQ(json["metrics"], nlohmann::json::parse(R"([{"type": "ascender"}, {}])"));
    auto decoded = FontInfoSummary::decoded(json);
    // The comparison goes through the coded form, so whatever was encoded must survive decoding
    // and encoding again.
    EXPECT_EQ(decoded.encoded(), json);
    // With only a version set, no keys for the other sections are written.
    EXPECT_EQ(FontInfoSummary::decoded(nlohmann::json{{"formatVersion", 2}}).encoded(),
              nlohmann::json({{"formatVersion", 2}}));
}

TEST(FontInfoSummaryTest, DamagedCodedFormsAreDecodingErrors) {
    struct Case {
        const char* name;
        const char* json;
        DecodingError::Kind kind;
    };
    // An absent version is keyNotFound and one given as text is typeMismatch. Numbers that are
    // negative, fractional or above 255 are dataCorrupted, and so are malformed sections, even an
    // axes value of 7. A list of masters needs an even number of items, because ids and masters
    // alternate.
    const Case cases[] = {
        {"no version", R"({})", DecodingError::Kind::keyNotFound},
        {"huge version", R"({"formatVersion": 1e300})", DecodingError::Kind::dataCorrupted},
        {"version past a byte", R"({"formatVersion": 256})", DecodingError::Kind::dataCorrupted},
        {"negative version", R"({"formatVersion": -1})", DecodingError::Kind::dataCorrupted},
        {"fractional version", R"({"formatVersion": 2.5})", DecodingError::Kind::dataCorrupted},
        {"text version", R"({"formatVersion": "3"})", DecodingError::Kind::typeMismatch},
        {"axes not a list", R"({"formatVersion": 3, "axes": 7})", DecodingError::Kind::dataCorrupted},
        {"master without name", R"({"formatVersion": 3, "masters": ["A", {}]})", DecodingError::Kind::dataCorrupted},
        {"odd masters", R"({"formatVersion": 3, "masters": ["A"]})", DecodingError::Kind::dataCorrupted},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            (void)FontInfoSummary::decoded(nlohmann::json::parse(test.json));
            // ADD_FAILURE does not leave the function, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), test.kind);
        }
    }
    // In JSON a whole number written as 3.0 is accepted, whereas the property list text 3.0 is
    // refused above.
    EXPECT_EQ(FontInfoSummary::decoded(nlohmann::json::parse(R"({"formatVersion": 3.0})")).formatVersion(), 3);
}

TEST(FontInfoSummaryTest, RealFonts) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto v3 = FontInfoSummary(PropertyList::decode(testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs")));
    EXPECT_EQ(v3.formatVersion(), 3);
    // All three sections must be set before the lines below dereference them.
    ASSERT_TRUE(v3.axes() && v3.masters() && v3.metrics());
    EXPECT_EQ(v3.axes()->front().tag, "wght");
    EXPECT_EQ(v3.masters()->size(), 3u);
    EXPECT_FALSE(v3.metrics()->empty());
    // Format 2 files carry no ".formatVersion": they are read as format 2.
    auto v2 = FontInfoSummary(PropertyList::decode(testing::readFile(fonts / "GlyphsUnitTestSans.glyphs")));
    EXPECT_EQ(v2.formatVersion(), 2);
    ASSERT_TRUE(v2.masters());
    EXPECT_EQ(v2.masters()->size(), 3u);
    ASSERT_TRUE(v2.masters()->find("C4872ECA-A3A9-40AB-960A-1DB2202F16DE"));
    EXPECT_EQ(v2.masters()->find("C4872ECA-A3A9-40AB-960A-1DB2202F16DE")->name, "Light");
    // More format 2 fonts, checked only for their version and for having at least one master.
    for (const auto* file : {"GlyphsFileFormatv2.glyphs", "Karla-Roman.glyphs", "Rubik.glyphs", "Asap.glyphs"}) {
        SCOPED_TRACE(file);
        auto summary = FontInfoSummary(PropertyList::decode(testing::readFile(fonts / file)));
        EXPECT_EQ(summary.formatVersion(), 2);
        EXPECT_TRUE(summary.masters() && !summary.masters()->empty());
    }
}

} // namespace
} // namespace quorvel
