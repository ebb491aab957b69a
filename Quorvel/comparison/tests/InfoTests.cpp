/*
 * Builds two one-glyph fonts in memory, pairs their layers into a LayerComparisonInfo, and follows
 * that pair into the restoration info made from it.
 */
#include <gtest/gtest.h>

#include "Quorvel/comparison/LayerComparisonInfo.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"

namespace quorvel {
namespace {

using testing::comparisonPair;

TEST(LayerComparisonInfo, NeedsTheVersionsGlyphAndLayerAndRestoresNeedBothNames) {
    const auto base = testing::boxFont({{"a", {QRectF(0, 0, 10, 10)}}});
    const auto version = testing::boxFont({{"a", {QRectF(0, 0, 20, 20)}}});
    const auto layer = testing::layerOf(*base, "a");
    const auto versionGlyph = version->glyphForName("a");
    const auto versionLayer = testing::layerOf(*version, "a");

    // The first call lacks both glyph and layer; the second supplies the glyph, so the null layer
    // alone must make it fail.
    EXPECT_FALSE(LayerComparisonInfo::make(comparisonPair(base, layer, version, nullptr, nullptr))) << "glyph missing";
    EXPECT_FALSE(LayerComparisonInfo::make(comparisonPair(base, layer, version, versionGlyph, nullptr)))
        << "layer missing";

    const auto pair = LayerComparisonInfo::make(comparisonPair(base, layer, version, versionGlyph, versionLayer));
    // Asserted rather than expected, since the lines below dereference the result.
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->compLayer(), versionLayer);
    const auto info = pair->restorationInfo();
    ASSERT_TRUE(info);
    // Both glyphs are named "a", so only comparing the objects shows which side each accessor
    // returns.
    EXPECT_EQ(info->baseLayer(), layer);
    EXPECT_EQ(info->baseFont(), base);
    EXPECT_EQ(info->restorationGlyph(), versionGlyph);
    EXPECT_EQ(info->restorationFont(), version);
    // The names are copies: renaming the current glyph (as a glyph restore does) leaves them.
    layer->glyph()->setName("a.old");
    // A name read from the layer's glyph at this point would be "a.old".
    EXPECT_EQ(info->baseGlyphName(), "a");
    EXPECT_EQ(info->restorationGlyphName(), "a");
}

} // namespace
} // namespace quorvel
