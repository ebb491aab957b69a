/*
 * Checks the JSON forms of a UFO's meta info and layer contents in both directions. Valid input is
 * decoded, compared field by field and encoded again, which shows what is normalised on the way.
 * Input of the wrong shape must end in a DecodingError.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/UFOLayerContents.hpp"
#include "foundation/UFOMetaInfo.hpp"

namespace quorvel::UFO {
namespace {

using nlohmann::json;

TEST(UFOTests, metaInfoRoundTrips) {
    struct Case {
        json coded;
        MetaInfo::FormatVersion version;
        std::optional<std::string> creator;
        json written;
    };
    // A minor version is dropped under format 2, so 2 with minor 5 becomes {2, 0}. A minor of 0 is
    // not written back, null counts as an absent key, and an unknown key such as "other" is lost
    // when encoding.
    const Case cases[] = {
        {{{"formatVersion", 2}, {"formatVersionMinor", 5}}, {2, 0}, std::nullopt, {{"formatVersion", 2}}},
        {{{"formatVersion", 3}}, {3, 0}, std::nullopt, {{"formatVersion", 3}}},
        {{{"formatVersion", 3}, {"formatVersionMinor", 1}, {"creator", "org.example"}, {"other", true}},
         {3, 1},
         "org.example",
         {{"formatVersion", 3}, {"formatVersionMinor", 1}, {"creator", "org.example"}}},
        {{{"formatVersion", 3}, {"formatVersionMinor", nullptr}, {"creator", nullptr}},
         {3, 0},
         std::nullopt,
         {{"formatVersion", 3}}},
    };
    for (const auto& c : cases) {
        const auto info = c.coded.get<MetaInfo>();
        EXPECT_EQ(info.formatVersion, c.version) << c.coded;
        EXPECT_EQ(info.creator, c.creator) << c.coded;
        EXPECT_EQ(json(info), c.written) << c.coded;
    }
}

TEST(UFOTests, metaInfoErrors) {
    // A braced list of pairs that each start with a string becomes a JSON object, so the middle
    // cases are objects with one bad value each.
    const json cases[] = {
        json::object(),
        {{"formatVersion", "3"}},
        {{"formatVersion", -1}},
        {{"formatVersion", 3}, {"formatVersionMinor", 1.5}},
        {{"formatVersion", 3}, {"creator", 7}},
        json::array(),
    };
    for (const auto& coded : cases) {
        EXPECT_THROW((void)MetaInfo::decode(coded), DecodingError) << coded;
    }
    // The loop above has shown that an empty object throws; this second decode looks inside the
    // error, whose path names the missing key.
    try {
        (void)MetaInfo::decode(json::object());
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        EXPECT_EQ(error.codingPath(), DecodingError::CodingPath{"formatVersion"});
    }
}

TEST(UFOTests, layerContentsKeepTheirOrder) {
    // The third entry repeats the first name: it replaces the folder, "glyphs" becoming
    // "glyphs.again", but keeps the first position. Items after the second in an entry are ignored
    // and not written back.
    const json coded = json::parse(R"([["public.default", "glyphs"],
                                       ["public.background", "glyphs.public.background"],
                                       ["public.default", "glyphs.again", "ignored"]])");
    const auto contents = coded.get<LayerContents>();
    const LayerContents::Definitions expected{{"public.default", "glyphs.again"},
                                              {"public.background", "glyphs.public.background"}};
    EXPECT_EQ(contents.definitions, expected);
    EXPECT_EQ(contents.folder("public.background"), "glyphs.public.background");
    EXPECT_FALSE(contents.folder("missing"));
    EXPECT_EQ(json(contents), json::parse(R"([["public.default", "glyphs.again"],
                                             ["public.background", "glyphs.public.background"]])"));
    EXPECT_EQ(json(LayerContents{}), json::array());
    EXPECT_TRUE(json::array().get<LayerContents>().definitions.empty());
}

TEST(UFOTests, layerContentsErrors) {
    // In turn: an object in place of the list, an entry that is no list, an entry without a
    // folder, and a folder that is no string.
    for (const char* text : {R"({"a": "b"})", R"(["a"])", R"([["a"]])", R"([["a", 1]])"}) {
        EXPECT_THROW((void)LayerContents::decode(json::parse(text)), DecodingError) << text;
    }
}

} // namespace
} // namespace quorvel::UFO
