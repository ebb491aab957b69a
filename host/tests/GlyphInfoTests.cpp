// Glyph information, label colours, glyph file names and the bundle's parameter tables.

#include <gtest/gtest.h>

#include "host/GSGlyphsInfo.hpp"
#include "host/GSHostBundle.hpp"
#include "host/GlyphFileName.hpp"
#include "plist/PropertyList.hpp"
#include "testing/Fixtures.hpp"

using namespace quorvel::host;

// Names go in, code points come out as upper-case hex text. An empty list means the lookup must
// return no info at all, not info without code points.
TEST(GlyphInfo, NamesGiveTheirCodePoints) {
    struct Case {
        const char* name;
        std::vector<std::string> unicodes;
    };
    // The edges count most: Delta gives 2206 (the increment sign) rather than the Greek capital's
    // 0394, u10FFFF is the last code point while u110000 is one past it, and the eight digits of
    // uni00C40041 are not split into two code points.
    const Case cases[] = {
        {"A", {"0041"}},       {"adieresis", {"00E4"}}, {"Delta", {"2206"}}, {"uni00C4", {"00C4"}},
        {"u1F600", {"1F600"}}, {"u10FFFF", {"10FFFF"}}, {"uni00c4", {}}, // the conventions want upper-case digits
        {"uniD800", {}},                                                 // a surrogate is no character
        {"u110000", {}},       {"uni00C40041", {}},     {"a.sc", {}},        {"", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto info = GSGlyphsInfo::sharedManager().glyphInfoForName(test.name);
        if (test.unicodes.empty()) {
            EXPECT_FALSE(info);
        } else {
            ASSERT_TRUE(info);
            EXPECT_EQ(info->unicodes, test.unicodes);
            EXPECT_EQ(info->unicode(), test.unicodes.front());
        }
    }
    EXPECT_EQ(GSGlyphsInfo::labelColors().size(), 12u);
}

// The mapping must be reversible, so every row is checked both ways. A capital is followed by an
// underscore, which keeps A and a apart where file names ignore case. A device name gets a leading
// underscore in whichever dot-separated part it stands: com1.lpt9 becomes _com1._lpt9. CON needs
// none, since C_O_N_ no longer spells the device.
TEST(GlyphFileNames, CapitalsAndDeviceNamesAreMarked) {
    struct Case {
        const char* glyph;
        const char* file;
    };
    const Case cases[] = {
        {"A", "A_.glyph"},       {"Adieresis", "A_dieresis.glyph"},
        {"a.sc", "a.sc.glyph"},  {".notdef", "_notdef.glyph"},
        {"con", "_con.glyph"},   {"a.con", "a._con.glyph"},
        {"CON", "C_O_N_.glyph"}, {"_part.stem", "_part.stem.glyph"},
        {"A.sc", "A_.sc.glyph"}, {"com1.lpt9", "_com1._lpt9.glyph"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(glyphFileNameForName(test.glyph), test.file);
        EXPECT_EQ(glyphNameForFileName(test.file), test.glyph);
    }
}

TEST(HostBundle, ParameterTablesHaveTheExpectedStructure) {
    for (const char* name : {"GSFontInfoFontDefaultParameters", "GSFontInfoMasterDefaultParameters",
                             "GSFontInfoInstanceDefaultParameters"}) {
        SCOPED_TRACE(name);
        auto path = GSHostBundle::urlForResource(name, "plist");
        ASSERT_TRUE(path);
        auto table = quorvel::PropertyList::decode(quorvel::testing::readFile(*path));
        ASSERT_TRUE(table.isArray());
        // Points into table, so it may be used only while table is alive and unchanged.
        const quorvel::PropertyList* properties = nullptr;
        for (const auto& container : table.elements()) {
            ASSERT_TRUE(container.stringAt("valueKey"));
            if (container.stringAt("valueKey") == "properties") {
                properties = &container;
                // The search ends at the first match, so containers after it are not checked for a
                // valueKey.
                break;
            }
        }
        // Stops the test here when no container matched, before the null pointer is dereferenced
        // below.
        ASSERT_TRUE(properties);
        ASSERT_TRUE(properties->find("parameters"));
        for (const auto& parameter : properties->find("parameters")->elements()) {
            EXPECT_TRUE(parameter.stringAt("name") && parameter.stringAt("valueKey") && parameter.stringAt("cellType"));
        }
    }
    EXPECT_FALSE(GSHostBundle::urlForResource("Missing", "plist"));
    // A name that climbs out of the resource directory must find nothing, just like an unknown
    // one.
    EXPECT_FALSE(GSHostBundle::urlForResource("../CMakeLists", "txt"));
    EXPECT_EQ(GSHostBundle::localizedString("Family Name", "FontInfoParameters"), "Family Name");
}
