/*
 * Checks which styles an export choice yields, how the export errors read, and how slash
 * references in sample texts become characters. The profile tests build small fonts from text, ask
 * a profile for its definitions and compare names and order, or the master objects themselves
 * where names cannot tell them apart. The conversion tests run against the same kind of font and
 * use the lookup counter to observe the cache. No test here needs a document, a repository or a
 * window.
 */
#include <gtest/gtest.h>

#include "Quorvel/proofer/ExportProfile.hpp"
#include "Quorvel/proofer/SampleTextConversion.hpp"
#include "Quorvel/proofer/tests/ProoferTestSupport.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"

namespace quorvel::proofer {
namespace {

using proofer::testing::makeSans;

// Collects the style names in order and checks the family name on the way; a wrong family is
// reported without stopping the comparison.
std::vector<std::string> styleNames(const std::vector<ExportDefinition>& definitions) {
    std::vector<std::string> names;
    for (const auto& definition : definitions) {
        EXPECT_EQ(definition.familyName, "Sans");
        names.push_back(definition.styleName);
    }
    return names;
}

TEST(ExportProfile, EveryChoiceGivesItsStylesInTheFontsOrder) {
    // The argument starts with a comma because it continues the font's own instance list, which
    // already holds Light, the inactive Regular and Bold.
    const auto font = makeSans(R"(,
{name = Var; type = variable; userData = {fpID = "fp-var";};},
{name = Icons; exports = 0; userData = {fpID = "fp-icons";};})");
    const auto bold = font->fontMasters()[1];
    using Kind = ExportProfile::Kind;
    // With exports = 0, Icons appears under all instances but not under the active ones, as does
    // Regular. Var is active and stays in both lists although it is a variable font.
    const struct {
        ExportProfile profile;
        std::vector<std::string> expected;
    } cases[] = {
        {ExportProfile::forMaster(font->fontMasters()[0]), {"Light"}},
        {ExportProfile::forInstance(font->instances()[1]), {"Regular"}}, // chosen by name even when inactive
        {ExportProfile(Kind::selectedMaster), {"Bold"}},
        {ExportProfile(Kind::allMasters), {"Light", "Bold"}},
        {ExportProfile(Kind::allInstances), {"Light", "Regular", "Bold", "Var", "Icons"}},
        {ExportProfile(Kind::allActiveInstances), {"Light", "Bold", "Var"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(styleNames(c.profile.definitions(*font, bold)), c.expected) << int(c.profile.kind);
    }
    // The current master is the one handed in, whatever the window shows later.
    const auto definitions = ExportProfile(Kind::selectedMaster).definitions(*font, bold);
    // Compares the object and not its name, since another style of the font is also called Bold.
    EXPECT_EQ(std::get<std::shared_ptr<host::GSFontMaster>>(definitions[0].style), bold);
}

TEST(ExportProfile, EmptyChoicesGiveEmptyLists) {
    // The font has no masters and its single instance is switched off, so both lists come out
    // empty for different reasons. No current master is needed for these kinds, hence the null.
    const auto font = host::GSFont::fromFileText(
        R"({.formatVersion = 3; familyName = Sans; instances = ({exports = 0; name = Off;}); unitsPerEm = 1000;})");
    EXPECT_TRUE(ExportProfile(ExportProfile::Kind::allActiveInstances).definitions(*font, nullptr).empty());
    EXPECT_TRUE(ExportProfile(ExportProfile::Kind::allMasters).definitions(*font, nullptr).empty());
    const auto none = host::GSFont::fromFileText(R"({.formatVersion = 3; familyName = Sans; unitsPerEm = 1000;})");
    EXPECT_TRUE(ExportProfile(ExportProfile::Kind::allInstances).definitions(*none, nullptr).empty());
}

TEST(ExportProfile, TwoMastersOfOneNameStayTwoDefinitions) {
    const auto font = host::GSFont::fromFileText(R"({.formatVersion = 3; familyName = Sans;
fontMaster = ({id = a; name = Same;}, {id = b; name = Same;}); unitsPerEm = 1000;})");
    const auto definitions = ExportProfile(ExportProfile::Kind::allMasters).definitions(*font, nullptr);
    ASSERT_EQ(styleNames(definitions), (std::vector<std::string>{"Same", "Same"}));
    // The names are equal, so only the pointers show that the second master was not merged into
    // the first.
    EXPECT_NE(std::get<0>(definitions[0].style), std::get<0>(definitions[1].style));
}

TEST(FontProoferExportError, DescriptionsNameTheInstance) {
    EXPECT_STREQ(FontProoferExportError::invalidExportFilePath("Bold").what(),
                 "The instance \u201cBold\u201d could not be exported.");
    EXPECT_STREQ(FontProoferExportError::cannotExportInstance("Bold (x) [1234abc]").what(),
                 "The font \u201cBold (x) [1234abc]\u201d from the selected version could not be exported.");
    EXPECT_STREQ(FontProoferExportError::noInstancesInVersion().what(),
                 "There is no instance in the font from the version.");
    // This error carries no recovery suggestion, and callers must expect the optional to be empty.
    EXPECT_FALSE(FontProoferExportError::noInstancesInVersion().recoverySuggestion());
}

TEST(SampleTextConversion, ReferencesBecomeTheFontsCharacters) {
    const auto font = makeSans();
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"no slashes here", "no slashes here"},
        {"/a/b", "ab"},
        {"/a /b", "ab"},
        {"/a  b", "a b"}, // one space is swallowed, the second stays
        {"//", "/"},
        {"// x", "/x"}, // the space after a doubled slash is swallowed too
        {"///a", "/a"},
        {"/ a", "/ a"}, // a slash before a character outside the name set stays
        {"x/@y", "x/@y"},
        {"end/", "end/"},
        {"/missing /a", "a"},     // a glyph the font lacks goes with its space
        {"/zero.", ""},           // "zero." is the name; the font lacks it
        {"/zero", ""},            // no code point
        {"/Placeholder /a", "a"}, // removed even though the font has it
        {"/a.sc-1_x", ""},
    };
    for (const auto& c : cases) {
        // A fresh conversion for each row keeps cached names of one row from hiding a failure in
        // the next.
        SampleTextConversion conversion(*font);
        EXPECT_EQ(conversion.convert(c.text), c.expected) << c.text;
    }
}

TEST(SampleTextConversion, EachNameIsLookedUpOncePerRun) {
    const auto font = makeSans();
    SampleTextConversion conversion(*font);
    EXPECT_EQ(conversion.convert("/a/a/missing"), "aa");
    // Three references but two distinct names: the repeated "a" comes from the cache, and the
    // failed lookup of "missing" counts as one.
    EXPECT_EQ(conversion.fontLookups(), 2);
    font->glyphForName("a")->setUnicodes({"0062"}); // the font changes: the run keeps its answer
    EXPECT_EQ(conversion.convert("/a /missing"), "a");
    EXPECT_EQ(conversion.fontLookups(), 2);
}

TEST(SampleTextConversion, CodePointsWithoutACharacterGiveNone) {
    // Zero, both ends of the surrogate range and the first value past U+10FFFF; the checks below
    // take the last value still allowed and an ordinary accented letter.
    for (std::uint32_t invalid : {0u, 0xD800u, 0xDFFFu, 0x110000u}) {
        EXPECT_FALSE(characterText(invalid)) << invalid;
    }
    EXPECT_EQ(characterText(0x10FFFF), "\U0010FFFF");
    EXPECT_EQ(characterText(0xE9), "\u00e9");
}

} // namespace
} // namespace quorvel::proofer
