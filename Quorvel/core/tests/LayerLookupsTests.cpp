#include <gtest/gtest.h>

#include "Quorvel/core/LayerLookups.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"

namespace quorvel::core {
namespace {

// A version's font: masters Regular (m01) and Bold (m02); glyph a with both master layers, a "Bracket" layer and
// two "Sketch" layers of Regular.
const char* versionText = R"({
.formatVersion = 3;
fontMaster = ({id = m01; name = Regular;}, {id = m02; name = Bold;});
glyphs = ({
glyphname = a;
layers = (
{layerId = m01; width = 500;},
{layerId = m02; width = 600;},
{associatedMasterId = m01; layerId = L1; name = Bracket; width = 510;},
{associatedMasterId = m01; layerId = L2; name = Sketch; width = 520;},
{associatedMasterId = m01; layerId = L3; name = Sketch; width = 530;}
);
});
unitsPerEm = 1000;
})";

// The open font: the masters were made again with new ids and the same names.
const char* openText = R"({
.formatVersion = 3;
fontMaster = ({id = n01; name = Regular;}, {id = n02; name = Bold;});
glyphs = ({
glyphname = a;
layers = (
{layerId = n01; width = 500;},
{associatedMasterId = n01; layerId = X1; name = Bracket; width = 510;},
{associatedMasterId = n01; layerId = X2; name = Sketch; width = 520;},
{associatedMasterId = n01; layerId = L2; name = Other; width = 520;},
{associatedMasterId = n01; layerId = X4; name = Other; width = 520;}
);
});
unitsPerEm = 1000;
})";

class LayerLookupsTest : public ::testing::Test {
protected:
    std::shared_ptr<host::GSFont> version = host::GSFont::fromFileText(versionText);
    std::shared_ptr<host::GSFont> open = host::GSFont::fromFileText(openText);
    std::shared_ptr<host::GSGlyph> versionGlyph = version->glyphForName("a");
    std::shared_ptr<host::GSGlyph> openGlyph = open->glyphForName("a");

    std::optional<std::string> matchFor(std::string_view openLayerId) {
        auto found = matchingLayer(*versionGlyph, *openGlyph->layerForId(openLayerId));
        return found ? std::optional(found->layerId()) : std::nullopt;
    }
};

TEST_F(LayerLookupsTest, LayersAreMatchedByNameAndMasterThenMasterNameThenId) {
    const struct {
        const char* openLayer;
        std::optional<std::string> versionLayer;
    } cases[] = {
        {"n01", "m01"},       // master layers share the master's name and find it through the master name
        {"X1", "L1"},         // the master's new id, found through its name
        {"X2", "L3"},         // of two layers named alike the later in sorted order
        {"L2", "L2"},         // no counterpart by name: the same layer id
        {"X4", std::nullopt}, // nothing at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchFor(c.openLayer), c.versionLayer) << c.openLayer;
    }
}

TEST(LayerLookups, LayersNamedAlikeForOneMasterFindThemselvesByTheirIds) {
    // A bracket layer and a colour layer made within one minute carry the same date name.
    const char* text = R"({
.formatVersion = 3;
fontMaster = ({id = m01; name = Regular;});
glyphs = ({
glyphname = C;
layers = (
{layerId = m01; width = 460;},
{associatedMasterId = m01; attr = {axisRules = ({max = 450;});}; layerId = B1; name = "25. Feb. 23, 15:52"; width = 470;},
{associatedMasterId = m01; attr = {colorPalette = 1;}; layerId = C1; name = "25. Feb. 23, 15:52"; width = 480;}
);
});
unitsPerEm = 1000;
})";
    const auto version = host::GSFont::fromFileText(text)->glyphForName("C");
    const auto open = host::GSFont::fromFileText(text)->glyphForName("C");
    for (const char* id : {"m01", "B1", "C1"}) {
        const auto found = matchingLayer(*version, *open->layerForId(id));
        ASSERT_TRUE(found) << id;
        EXPECT_EQ(found->layerId(), id);
    }
}

TEST_F(LayerLookupsTest, TablesAreCachedUntilRemoved) {
    const auto byId = cachedLayersByID(*versionGlyph);
    EXPECT_EQ(byId.size(), 5u);
    EXPECT_EQ(cachedLayersByName(*versionGlyph).at("Sketch")->layerId(), "L3");
    EXPECT_EQ(cachedLayersByNameAndMasterId(*versionGlyph).count("Bracket\nm01"), 1u);
    EXPECT_TRUE(versionGlyph->userDataForKey<LayerTable>(quorvelKey("layerForId")));
    EXPECT_EQ(versionGlyph->representation().find("userData"), std::string::npos); // caches are never saved

    versionGlyph->layerForId("L1")->setTempData(quorvelKey("outlinePath"), std::any(1));
    removeQuorvelCaches(*versionGlyph);
    removeQuorvelCaches(*versionGlyph); // nothing left to remove is fine
    EXPECT_FALSE(versionGlyph->userDataForKey<LayerTable>(quorvelKey("layerForId")));
    EXPECT_FALSE(versionGlyph->userDataForKey<std::vector<std::shared_ptr<host::GSLayer>>>(quorvelKey("sortedLayers")));
    EXPECT_FALSE(versionGlyph->layerForId("L1")->tempDataForKey<int>(quorvelKey("outlinePath")));
    EXPECT_EQ(matchFor("X1"), "L1"); // made again
}

TEST_F(LayerLookupsTest, StoredLayerNames) {
    const std::filesystem::path ufo = "/fonts/Sans-Regular.ufo";
    const std::filesystem::path glyphs = "/fonts/Sans.glyphs";
    const auto master = versionGlyph->layerForId("m01");
    const auto bracket = versionGlyph->layerForId("L1");
    EXPECT_EQ(storageLayerName(*master, ufo), "");
    EXPECT_EQ(storageLayerName(*bracket, ufo), "Bracket");
    EXPECT_EQ(storageLayerName(*bracket, glyphs), "L1");
    EXPECT_EQ(storageLayerName(*bracket, std::nullopt), "L1");

    EXPECT_EQ(layerForStorageName(*versionGlyph, "", ufo)->isMasterLayer(), true);
    EXPECT_EQ(layerForStorageName(*versionGlyph, "Bracket", ufo), bracket);
    EXPECT_EQ(layerForStorageName(*versionGlyph, "L1", glyphs), bracket);
    EXPECT_EQ(layerForStorageName(*versionGlyph, "", glyphs), nullptr);
}

TEST(FontProoferID, TemporaryIdentifiersMoveOnlyWhenAsked) {
    auto font =
        host::GSFont::fromFileText(R"({.formatVersion = 3; instances = ({name = Regular;}); unitsPerEm = 1000;})");
    auto instance = font->instances().front();
    EXPECT_FALSE(fontProoferID(*instance, true));
    instance->setTempData("fpID", std::any(std::string("fp-1")));
    EXPECT_EQ(fontProoferID(*instance, false), "fp-1");
    EXPECT_FALSE(instance->userDataForKey<std::string>("fpID"));
    EXPECT_EQ(fontProoferID(*instance, true), "fp-1");
    EXPECT_EQ(instance->userDataForKey<std::string>("fpID"), "fp-1");
}

} // namespace
} // namespace quorvel::core
