/*
 * Checks how parameter tables are read from property lists: which entries reach a table, which
 * inputs give no table, and what the cache keeps. The fixture's cache finds its resources in a
 * temporary folder through a callback that counts its calls, so a test writes a file, asks the
 * cache and sees from the count whether the resource was looked up again. The later parameter
 * tests call free functions without the fixture, and the last test compares two error messages.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Quorvel/core/GlyphsInfo.hpp"
#include "Quorvel/core/GlyphsObjectDecodeError.hpp"
#include "testing/PipeInPlace.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel::core {
namespace {

using namespace GlyphsInfo;

class ParameterInfoTest : public ::testing::Test {
protected:
    // Stands before the cache because the cache's callback uses it and the counter through this:
    // members are destroyed in reverse order, so the cache goes first.
    quorvel::testing::TemporaryFolder folder;
    int located = 0;
    ParameterInfoCache cache{[this](std::string_view name, std::string_view extension) {
        // Counted before the file is looked for, so a lookup that finds nothing counts too.
        ++located;
        const auto path = folder.path / (std::string(name) + "." + std::string(extension));
        return std::filesystem::exists(path) ? std::optional(path) : std::nullopt;
    }};

    void write(std::string_view text, ParameterDomain domain = ParameterDomain::font) {
        // The stream is a temporary: it closes at the end of the statement, so the text is on disk
        // before the cache reads it. An earlier file of the same domain is replaced.
        std::ofstream(folder.path / (std::string(resourceName(domain)) + ".plist")) << text;
    }
};

TEST_F(ParameterInfoTest, TheFirstPropertiesContainerAndTheFirstOfEachKeyCount) {
    write(R"((
{valueKey = other; parameters = ({name = X; valueKey = x; cellType = string;});},
{valueKey = properties; parameters = (
  {name = "Family Name"; valueKey = familyName; cellType = string; extra = 1;},
  {name = "Second"; valueKey = familyName; cellType = string;},
  {name = Designer; valueKey = designers; cellType = localizedString;}
);},
{valueKey = properties; parameters = ({name = Late; valueKey = late; cellType = string;});}
))");
    const auto table = cache.parameterInfos(ParameterDomain::font);
    ASSERT_TRUE(table);
    // The chosen container has three rows but two distinct keys, and the second familyName row is
    // dropped.
    EXPECT_EQ(table->size(), 2u);
    EXPECT_EQ(table->at("familyName"), (ParameterInfo{"Family Name", "familyName", "string"}));
    EXPECT_EQ(table->count("late"), 0u);
    EXPECT_EQ(table->count("x"), 0u);
}

TEST_F(ParameterInfoTest, FailuresAnswerNothingAndAreTriedAgain) {
    const struct {
        const char* name;
        std::optional<std::string> text; // nothing: no resource
        bool pipe = false;               // a pipe in the resource's place, never waited on
    } cases[] = {
        {"no resource", std::nullopt},
        {"a pipe", std::nullopt, true},
        {"no properties container", "({valueKey = other;})"},
        {"properties without parameters", "({valueKey = properties;})"},
        {"parameter without cellType", "({valueKey = properties; parameters = ({name = A; valueKey = a;});})"},
        {"container without valueKey", "({parameters = ();})"},
        {"not an array", "{valueKey = properties;}"},
        {"not a property list", "({valueKey = "},
    };
    for (const auto& c : cases) {
        // The first two cases write no text, so a file left by the case before would be read in
        // their place.
        std::filesystem::remove(folder.path / "GSFontInfoFontDefaultParameters.plist");
        if (c.text) {
            write(*c.text);
        }
        std::optional<quorvel::testing::PipeInPlace> pipe;
        if (c.pipe) {
            pipe.emplace(folder.path / "GSFontInfoFontDefaultParameters.plist");
        }
        // One cache serves all the cases and the counter runs on, so only the difference counts:
        // two requests must add two lookups, where a remembered failure would add one.
        const int before = located;
        quorvel::testing::PipeInPlace::callReleasing(folder.path / "GSFontInfoFontDefaultParameters.plist", [&] {
            EXPECT_FALSE(cache.parameterInfos(ParameterDomain::font)) << c.name;
            EXPECT_FALSE(cache.parameterInfos(ParameterDomain::font)) << c.name;
        });
        EXPECT_EQ(located, before + 2) << c.name;
    }
}

TEST_F(ParameterInfoTest, ASuccessfulLoadIsKeptAndAnEmptyListIsATable) {
    write("({valueKey = properties; parameters = ();})", ParameterDomain::master);
    const auto table = cache.parameterInfos(ParameterDomain::master);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->empty());
    // If the file were read again, this text would give no table; the equal table and the single
    // lookup show that the first load was kept.
    write("garbage", ParameterDomain::master);
    EXPECT_EQ(cache.parameterInfos(ParameterDomain::master), table);
    EXPECT_EQ(located, 1);
}

TEST(ParameterDomain, RawValues) {
    for (const auto domain : {ParameterDomain::font, ParameterDomain::master, ParameterDomain::instance}) {
        EXPECT_EQ(parameterDomain(rawValue(domain)), domain);
    }
    // Raw values are matched with their case: a capital letter is enough to get nothing.
    EXPECT_FALSE(parameterDomain("Font"));
    EXPECT_EQ(resourceName(ParameterDomain::instance), "GSFontInfoInstanceDefaultParameters");
}

TEST(ParameterDomain, TheHostBundleHasEveryTable) {
    for (const auto domain : {ParameterDomain::font, ParameterDomain::master, ParameterDomain::instance}) {
        const auto table = parameterInfos(domain);
        // Stops the test here because the next line dereferences the table.
        ASSERT_TRUE(table) << rawValue(domain);
        EXPECT_FALSE(table->empty()) << rawValue(domain);
    }
    EXPECT_EQ(parameterInfos(ParameterDomain::font)->at("familyName").name, "Family Name");
}

TEST(GlyphsObjectDecodeError, Descriptions) {
    EXPECT_STREQ(GlyphsObjectDecodeError(GlyphsObjectDecodeError::NonDictionaryTopLevel{"Array"}).what(),
                 "Non-dictionary type: Array");
    EXPECT_STREQ(GlyphsObjectDecodeError(GlyphsObjectDecodeError::Unknown{"GSAnchor"}).what(),
                 "Failed to decode object of type GSAnchor.");
}

} // namespace
} // namespace quorvel::core
