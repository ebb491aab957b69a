/*
 * Checks the digest of a glyph, which holds one hash for each layer and one for the rest of the
 * glyph, and when a cached digest is reused in whole, in part or not at all. The tests on reuse
 * take a real digest, plant a false hash in it and pass it back as the cache: the false value can
 * come out again only if it was reused, so its survival or loss shows which parts were computed.
 */
#include <gtest/gtest.h>

#include "DigestTestSupport.hpp"
#include "Quorvel/core/GlyphDigest.hpp"
#include "Quorvel/model/SHA1Hash.hpp"
#include "host/GSLayer.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::core {
namespace {

using testing::ScopedHostBuild;

// The fields are initialised in this order: the build number is set before the font is parsed, and
// the glyph is taken from the finished font. The build set before the test comes back last.
class GlyphDigestTest : public ::testing::Test {
protected:
    ScopedHostBuild build{3332};
    std::shared_ptr<host::GSFont> font = host::GSFont::fromFileText(host::fixtures::smallFontText);
    std::shared_ptr<host::GSGlyph> glyphA = font->glyphForName("A");

    DocumentDigest::Glyph digest(const DocumentDigest::Glyph* cached = nullptr) {
        auto result = glyphDigest(*glyphA, "/tmp/Small.glyphs", cached);
        // A missing digest is reported as a failure, and the test goes on with an empty one
        // instead of reading an empty optional.
        EXPECT_TRUE(result.digest);
        return result.digest.value_or(DocumentDigest::Glyph{});
    }
};

TEST_F(GlyphDigestTest, HashesWhatTheHostWrites) {
    const auto first = digest();
    ASSERT_EQ(first.layers.size(), 2u);
    const auto layer = glyphA->layerForId("m01");
    const auto expected = SHA1Hash::of(layer->representation());
    EXPECT_EQ(first.layers.at(LayerID("m01")).hash,
              std::vector<std::uint8_t>(expected.bytes.begin(), expected.bytes.end()));
    // The rest is the glyph's text with its layers left out.
    const auto rest = SHA1Hash::of(glyphA->representation(host::GSGlyph::withoutLayers));
    EXPECT_EQ(first.restHash, std::vector<std::uint8_t>(rest.bytes.begin(), rest.bytes.end()));
    // Making a digest also leaves the file path in the font's temporary data.
    EXPECT_EQ(font->tempDataForKey<std::string>(host::GSFont::GSFontFilePathKey), "/tmp/Small.glyphs");
}

TEST_F(GlyphDigestTest, HostBuildsBelow3332GiveNoDigest) {
    {
        // The inner build lasts until the brace closes; then 3332 is back and the same glyph gets
        // a digest, so the refusal is not remembered.
        ScopedHostBuild old{3331};
        const auto result = glyphDigest(*glyphA, "/tmp/Small.glyphs", nullptr);
        EXPECT_FALSE(result.digest);
        EXPECT_FALSE(result.computedNow);
    }
    EXPECT_TRUE(glyphDigest(*glyphA, "/tmp/Small.glyphs", nullptr).digest);
}

TEST_F(GlyphDigestTest, AGlyphWithoutFontGivesNoDigest) {
    // The copy belongs to no font.
    const auto detached = glyphA->copy();
    EXPECT_FALSE(glyphDigest(*detached, "/tmp/Small.glyphs", nullptr).digest);
}

TEST_F(GlyphDigestTest, ACachedDigestIsReusedWhileTheStampHolds) {
    auto cached = digest();
    cached.restHash = {1, 2, 3}; // marks the cached value
    const auto result = glyphDigest(*glyphA, "/tmp/Small.glyphs", &cached);
    EXPECT_FALSE(result.computedNow);
    EXPECT_EQ(result.digest->restHash, cached.restHash);

    // A shift of 1e-9 in the stamp is enough to discard the cached digest, although the glyph
    // itself has not changed.
    cached.lastOperation += 1e-9;
    const auto again = glyphDigest(*glyphA, "/tmp/Small.glyphs", &cached);
    EXPECT_TRUE(again.computedNow);
    EXPECT_NE(again.digest->restHash, cached.restHash);
}

TEST_F(GlyphDigestTest, ALayerEditRewritesOnlyThatLayer) {
    auto cached = digest();
    // Copied before the hash is falsified, to compare the layer's time stamp later.
    const auto bold = cached.layers.at(LayerID("m02"));
    cached.layers.at(LayerID("m02")).hash = {9}; // would survive only if reused
    glyphA->layerForId("m01")->setWidth(510);
    const auto result = glyphDigest(*glyphA, "/tmp/Small.glyphs", &cached);
    ASSERT_TRUE(result.computedNow);
    EXPECT_EQ(result.digest->layers.at(LayerID("m02")).hash, std::vector<std::uint8_t>{9});
    EXPECT_EQ(result.digest->layers.at(LayerID("m02")).lastUpdate, bold.lastUpdate);
    EXPECT_NE(result.digest->layers.at(LayerID("m01")).hash, cached.layers.at(LayerID("m01")).hash);
}

TEST_F(GlyphDigestTest, AGlyphOnlyEditRewritesEveryLayer) {
    auto cached = digest();
    cached.layers.at(LayerID("m02")).hash = {9};
    // No layer is touched here, yet the planted hash of m02 must go: a change on the glyph itself
    // makes the cached layers unusable.
    glyphA->setUnicodes({"0041", "0391"});
    const auto result = glyphDigest(*glyphA, "/tmp/Small.glyphs", &cached);
    ASSERT_TRUE(result.computedNow);
    EXPECT_NE(result.digest->layers.at(LayerID("m02")).hash, std::vector<std::uint8_t>{9});
    EXPECT_NE(result.digest->restHash, cached.restHash);
}

TEST_F(GlyphDigestTest, AGlyphWithoutLayersHasARestHash) {
    auto glyph = std::make_shared<host::GSGlyph>(3);
    glyph->setNameFast("empty");
    // Without this the glyph would have no font and so no digest.
    font->addGlyph(glyph);
    const auto result = glyphDigest(*glyph, "/tmp/Small.glyphs", nullptr);
    ASSERT_TRUE(result.digest);
    EXPECT_TRUE(result.digest->layers.empty());
    // 20 bytes is the length of a SHA-1 hash.
    EXPECT_EQ(result.digest->restHash.size(), 20u);
}

} // namespace
} // namespace quorvel::core
