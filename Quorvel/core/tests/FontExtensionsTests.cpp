/*
 * Builds small fonts from generated text and checks how a master, an instance or a glyph of one
 * font finds its counterpart in another. For masters and instances the asked side is a font with a
 * single row, read at index 0, while the version font holds the competing rows, whose order
 * settles ties. The last two tests look at one font at a time: the summary read from it, and the
 * removal of data stored on the font and on its glyphs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::core {
namespace {

// The weight is text, so that a value such as 300.05 reaches the parser exactly as the test spells
// it.
struct MasterText {
    const char* id;
    const char* name;
    const char* weight;
};
// The three flags are written into the font text as plain 0 or 1.
struct InstanceText {
    const char* name;
    const char* weight;
    int bold;
    int italic;
    int exports;
};

// A format 3 font with one weight axis, the given masters and instances, and glyphs A (U+0041) and B (U+0042).
std::shared_ptr<host::GSFont> font(const std::vector<MasterText>& masters, const std::vector<InstanceText>& instances) {
    std::string text = "{\n.formatVersion = 3;\naxes = ({name = Weight; tag = wght;});\nfontMaster = (\n";
    for (const auto& master : masters) {
        // Only the name is quoted, as it may hold characters outside ASCII; id and weight go in
        // bare and must stay plain tokens.
        text += std::string("{axesValues = (") + master.weight + "); id = " + master.id + "; name = \"" + master.name +
                "\";},\n";
    }
    text += ");\nglyphs = (\n{glyphname = A; layers = (); unicode = 65;},\n{glyphname = B; layers = (); unicode = "
            "66;}\n);\ninstances = (\n";
    for (const auto& instance : instances) {
        text += std::string("{axesValues = (") + instance.weight + "); exports = " + std::to_string(instance.exports) +
                "; isBold = " + std::to_string(instance.bold) + "; isItalic = " + std::to_string(instance.italic) +
                "; name = \"" + instance.name + "\";},\n";
    }
    text += ");\nunitsPerEm = 1000;\n}\n";
    return host::GSFont::fromFileText(text);
}

TEST(FontExtensions, MastersMatchByNameThenAxisValuesThenId) {
    // The order of the masters matters: when scores are equal, the first one is expected to win.
    const auto version = font(
        {{"m1", "Regular", "400"}, {"m2", "Bold", "700"}, {"m3", "Light", "300.05"}, {"m4", "Caf\u00e9", "900"}}, {});
    // No master is called Medium, so those rows leave the choice to axis values and id. Asked for
    // 300.26, no weight is near enough (300.26 - 300.05 = 0.21) and the id x is unknown, so all
    // four are equal and m1 is returned.
    const struct {
        MasterText asked;
        const char* expected;
    } cases[] = {
        {{"x", "Regular", "700"}, "m1"},    // the name outranks every axis agreement
        {{"m1", "Medium", "700"}, "m2"},    // axis values outrank the id
        {{"m2", "Medium", "500"}, "m2"},    // the id decides between equals
        {{"x", "Medium", "500"}, "m1"},     // equal scores: the first master
        {{"x", "Medium", "300.1"}, "m3"},   // 0.05 apart counts as the same value
        {{"x", "Medium", "300.26"}, "m1"},  // 0.21 apart does not
        {{"x", "Cafe\u0301", "400"}, "m4"}, // canonically equivalent names are the same name
    };
    for (const auto& row : cases) {
        // The asked font is held in a variable because its master is passed on by reference.
        const auto asked = font({row.asked}, {});
        const auto found = matchingMaster(*version, *asked->fontMasters().at(0));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id(), row.expected) << row.asked.name << " " << row.asked.weight;
    }
    // The bound is applied to the stored difference: 400.1 - 400 lies just above 0.1.
    const auto close = font({{"a", "A", "300"}, {"b", "B", "400"}}, {});
    // With b just out of range neither master agrees in anything, so the tie goes to the first, a.
    // At 400.05 the difference is about 0.05 and b wins.
    EXPECT_EQ(matchingMaster(*close, *font({{"x", "C", "400.1"}}, {})->fontMasters().at(0))->id(), "a");
    EXPECT_EQ(matchingMaster(*close, *font({{"x", "C", "400.05"}}, {})->fontMasters().at(0))->id(), "b");
    // A version without masters gives null rather than some default.
    EXPECT_EQ(matchingMaster(*font({}, {}), *close->fontMasters().at(0)), nullptr);
}

TEST(FontExtensions, InstancesMatchByNameAxisValuesStyleFlagsThenExport) {
    // The four instances share name and axis values, so these cannot separate them and the flags
    // alone decide.
    const auto version = font({{"m1", "Regular", "400"}}, {
                                                              {"Text", "400", 1, 0, 1},
                                                              {"Text", "400", 1, 1, 0},
                                                              {"Text", "400", 0, 0, 0},
                                                              {"Text", "400", 0, 0, 1},
                                                          });
    // For the second row, instance 0 agrees in bold and italic, while instance 2 agrees in italic
    // and export: two style flags beat one flag plus export.
    const struct {
        InstanceText asked;
        std::size_t expected;
    } cases[] = {
        {{"Other", "400", 1, 1, 1}, 1}, // both flags agree: beats one flag and the export flag
        {{"Other", "400", 1, 0, 0}, 0}, // both flags of the first
        {{"Other", "400", 0, 0, 1}, 3}, // the export flag decides between equal flags
        {{"Other", "400", 0, 0, 0}, 2},
    };
    for (const auto& row : cases) {
        const auto asked = font({{"m1", "Regular", "400"}}, {row.asked});
        const auto found = matchingInstance(*version, *asked->instances().at(0));
        // Pointers are compared: the result must be the version's own instance, not an equal one.
        EXPECT_EQ(found, version->instances().at(row.expected)) << row.expected;
    }
    EXPECT_EQ(matchingInstance(*font({{"m1", "R", "400"}}, {}), *version->instances().at(0)), nullptr);
}

TEST(FontExtensions, GlyphsMatchByNameThenPrimaryCodePoint) {
    const auto version = font({{"m1", "Regular", "400"}}, {});
    const auto open = host::GSFont::fromFileText(host::fixtures::smallFontText);
    // A copy is renamed, so the open font's A keeps its name for the other checks.
    auto renamed = open->glyphForName("A")->copy();
    renamed->setNameFast("A.alt"); // not in the version, but U+0041 is
    // Having neither name nor code point must not count as agreement with a glyph of the version.
    auto unnamedWithoutCodePoint = std::make_shared<host::GSGlyph>();
    EXPECT_EQ(matchingGlyph(*version, *open->glyphForName("A")), version->glyphForName("A"));
    EXPECT_EQ(matchingGlyph(*version, *renamed), version->glyphForName("A"));
    EXPECT_EQ(matchingGlyph(*version, *open->glyphForName("acute")), nullptr);
    EXPECT_EQ(matchingGlyph(*version, *unnamedWithoutCodePoint), nullptr);
}

TEST(FontExtensions, SummaryOfALiveFont) {
    const auto withAxis = fontInfoSummary(*font({{"m1", "Regular", "400"}, {"m2", "Bold", "700"}}, {}));
    EXPECT_EQ(withAxis.formatVersion(), 3);
    ASSERT_TRUE(withAxis.axes());
    ASSERT_EQ(withAxis.axes()->size(), 1u);
    EXPECT_EQ(withAxis.axes()->at(0).tag, "wght");
    ASSERT_TRUE(withAxis.masters());
    ASSERT_EQ(withAxis.masters()->size(), 2u);
    EXPECT_EQ(withAxis.masters()->find("m2")->name, "Bold");
    EXPECT_EQ(withAxis.masters()->find("m2")->axisValues, std::vector<double>{700});

    const auto small = fontInfoSummary(*host::GSFont::fromFileText(host::fixtures::smallFontText));
    ASSERT_TRUE(small.axes());
    // A font without axes reports an empty list, not a missing one, and its masters have empty
    // axis values.
    EXPECT_TRUE(small.axes()->empty());
    EXPECT_EQ(small.masters()->find("m01")->axisValues, std::vector<double>{});
}

TEST(FontExtensions, RemovingThePluginsDataLeavesNoSessionOrCaches) {
    const auto version = host::GSFont::fromFileText(host::fixtures::smallFontText);
    // The entry is stored as an int, and the checks below read it back as that type.
    version->setTempData(quorvelKey("session"), 42);
    const auto glyph = version->glyphForName("A");
    (void)cachedLayersByID(*glyph);
    // Something must be stored before the removal, or the checks after it would pass on a font
    // that never held anything.
    ASSERT_TRUE(glyph->userDataForKey<std::any>(quorvelKey("layerForId")) ||
                version->tempDataForKey<int>(quorvelKey("session")));
    // The call gets only the font, yet must also clear what hangs on its glyphs.
    removeQuorvelTempData(*version);
    EXPECT_FALSE(version->tempDataForKey<int>(quorvelKey("session")));
    EXPECT_FALSE(glyph->userDataForKey<LayerTable>(quorvelKey("layerForId")));
}

} // namespace
} // namespace quorvel::core
