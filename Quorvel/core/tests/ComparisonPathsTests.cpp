#include <gtest/gtest.h>

#include <QTransform>

#include "Quorvel/core/ComparisonPaths.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSFont.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::core {
namespace {

class ComparisonPathsTest : public ::testing::Test {
protected:
    std::shared_ptr<host::GSFont> font = host::GSFont::fromFileText(host::fixtures::smallFontText);
    host::GSLayer& layer(std::string_view glyph, std::string_view id = "m01") {
        return *font->glyphForName(glyph)->layerForId(id);
    }
};

TEST_F(ComparisonPathsTest, OutlinesAreDecomposedAndScaledToTheComparedUnitsPerEm) {
    const auto plain = comparisonOutlinePath(layer("A"), 1000);
    EXPECT_EQ(plain, layer("A").bezierPath()); // same units per em: not scaled
    const auto scaled = comparisonOutlinePath(layer("A"), 2048);
    EXPECT_EQ(scaled, QTransform::fromScale(2.048, 2.048).map(plain));

    // A layer of components only: the outline of its decomposed copy.
    const auto composite = comparisonOutlinePath(layer("Aacute"), 1000);
    EXPECT_FALSE(composite.isEmpty());
    EXPECT_EQ(composite, [&] {
        auto copy = layer("Aacute").copyDecomposedLayer();
        copy->setParent(font->glyphForName("Aacute"));
        copy->flattenOutlines();
        return copy->bezierPath();
    }());
}

// The comparison draws the open font's own layers: making their outlines is no edit of the font. Undo steps
// made by drawing buried the designer's own edits and kept the document edited.
TEST_F(ComparisonPathsTest, MakingTheOutlineOfAnOpenLayerLeavesTheFontAndItsUndoAlone) {
    auto undo = std::make_shared<host::BasicUndoManager>();
    font->setUndoManager(undo);
    const auto before = font->fileText();
    for (const char* glyph : {"A", "Aacute"}) {
        SCOPED_TRACE(glyph);
        EXPECT_FALSE(comparisonOutlinePath(layer(glyph), 1000).isEmpty());
        EXPECT_FALSE(cachedComparisonOutsidePath(layer(glyph), 2048)->isEmpty());
        EXPECT_FALSE(undo->canUndo());
    }
    EXPECT_EQ(font->fileText(), before);
}

TEST_F(ComparisonPathsTest, CachedPathsServeTheirOwnUnitsPerEmOnly) {
    auto& versionLayer = layer("A");
    const auto outline = cachedComparisonOutlinePath(versionLayer, 1000);
    const auto outside = cachedComparisonOutsidePath(versionLayer, 1000);
    EXPECT_EQ(cachedComparisonOutlinePath(versionLayer, 1000), outline); // the very same objects
    EXPECT_EQ(cachedComparisonOutsidePath(versionLayer, 1000), outside);

    // The outline is made again for a new value; the outside path must follow it, not answer the old value's.
    const auto outline2048 = cachedComparisonOutlinePath(versionLayer, 2048);
    EXPECT_NE(outline2048, outline);
    const auto outside2048 = cachedComparisonOutsidePath(versionLayer, 2048);
    EXPECT_NE(outside2048, outside);
    QPainterPath expected;
    expected.addRect(versionLayer.bounds().adjusted(-16777215, -16777215, 16777215, 16777215));
    expected.addPath(outline2048->toReversed());
    EXPECT_EQ(*outside2048, expected);

    removeComparisonPathCaches(versionLayer);
    EXPECT_NE(cachedComparisonOutlinePath(versionLayer, 2048), outline2048);
}

TEST(ComparisonPaths, AnEmptyLayerHasAnEmptyOutlineAndOnlyTheEnlargedRectangleOutside) {
    auto text = host::fixtures::smallFontText;
    const std::string glyphs = "glyphs = (\n";
    text.insert(text.find(glyphs) + glyphs.size(), "{\nglyphname = space;\nlayers = (\n{\nlayerId = m01;\nwidth = "
                                                   "200;\n}\n);\nunicode = 32;\n},\n");
    const auto font = host::GSFont::fromFileText(text);
    auto& space = *font->glyphForName("space")->layerForId("m01");
    EXPECT_TRUE(comparisonOutlinePath(space, 1000).isEmpty());
    QPainterPath rectangle;
    rectangle.addRect(space.bounds().adjusted(-16777215, -16777215, 16777215, 16777215));
    EXPECT_EQ(*cachedComparisonOutsidePath(space, 1000), rectangle);
}

} // namespace
} // namespace quorvel::core
