// Outlines of layers: paths and resolved components, bounds, decomposed copies and overlap removal.

#include <cmath>

#include <gtest/gtest.h>

#include "SmallFont.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "testing/Fixtures.hpp"

using namespace quorvel::host;

namespace {

double area(const QPainterPath& path) {
    double total = 0;
    for (const auto& polygon : path.toFillPolygons()) {
        for (int i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            const QPointF b = polygon[(i + 1) % polygon.size()];
            total += a.x() * b.y() - b.x() * a.y();
        }
    }
    return std::fabs(total) / 2;
}

} // namespace

TEST(Geometry, ComponentsAreResolvedAndTransformed) {
    auto font = fixtures::makeSmallFont();
    auto layer = font->glyphForName("Aacute")->layerForId("m01");
    const QRectF bounds = layer->bounds();
    EXPECT_EQ(bounds, QRectF(0, 0, 500, 800)); // A, and acute moved to (200,700)
    EXPECT_TRUE(layer->openBezierPath().isEmpty());
    // Another master resolves the component glyph's layer of that master.
    EXPECT_EQ(font->glyphForName("Aacute")->layerForId("m02")->bounds(), QRectF(0, 0, 600, 700));
}

TEST(Geometry, DecomposedCopyKeepsTheOutlineAndLeavesTheLayerAlone) {
    auto font = fixtures::makeSmallFont();
    auto undo = std::make_shared<BasicUndoManager>();
    font->setUndoManager(undo);
    auto layer = font->glyphForName("Aacute")->layerForId("m01");
    const std::string before = layer->representation();
    auto copy = layer->copyDecomposedLayer();
    EXPECT_TRUE(copy->components().empty());
    EXPECT_EQ(copy->paths().size(), 2u);
    EXPECT_EQ(copy->bounds(), layer->bounds());
    EXPECT_EQ(layer->representation(), before);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(copy->glyph());
}

TEST(Geometry, FlatteningRemovesOverlaps) {
    auto layer = std::make_shared<GSLayer>();
    auto square = [](double x) {
        auto path = std::make_shared<GSPath>();
        path->setNodes({std::make_shared<GSNode>(QPointF(x, 0), GSNode::line),
                        std::make_shared<GSNode>(QPointF(x + 100, 0), GSNode::line),
                        std::make_shared<GSNode>(QPointF(x + 100, 100), GSNode::line),
                        std::make_shared<GSNode>(QPointF(x, 100), GSNode::line)});
        return path;
    };
    layer->addShape(square(0));
    layer->addShape(square(50));
    layer->flattenOutlines();
    ASSERT_EQ(layer->paths().size(), 1u);
    EXPECT_NEAR(area(layer->bezierPath()), 150 * 100, 1e-6);
    EXPECT_EQ(layer->bounds(), QRectF(0, 0, 150, 100));
}

TEST(Geometry, CurvesFollowTheFileOrderOfNodes) {
    // A closed path starts at its last node; off-curve points before a curve point are its handles.
    auto path = GSPath::make(quorvel::PropertyList::decode(R"({
closed = 1;
nodes = (
(100,0,o),
(100,100,o),
(0,100,c),
(0,0,l)
);
})"),
                             3);
    const QPainterPath outline = path->bezierPath();
    ASSERT_EQ(outline.elementCount(), 5); // move, cubic (3 elements), line back to the start
    EXPECT_EQ(QPointF(outline.elementAt(0)), QPointF(0, 0));
    EXPECT_EQ(outline.elementAt(1).type, QPainterPath::CurveToElement);
    EXPECT_EQ(QPointF(outline.elementAt(3)), QPointF(0, 100));
    EXPECT_EQ(path->intersectionWithLine({-10, 50}, {200, 50}), QPointF(0, 50));
    EXPECT_FALSE(path->intersectionWithLine({300, 0}, {400, 0}));
}

TEST(Geometry, EveryFixtureLayerDrawsWithoutFailing) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* file : {"GlyphsUnitTestSans.glyphs", "GlyphsUnitTestSans3.glyphs", "GlyphsFileFormatv2.glyphs",
                             "GlyphsFileFormatv3.glyphs"}) {
        auto font = GSFont::open(fonts / file);
        for (const auto& glyph : font->glyphs()) {
            for (const auto& layer : glyph->layers()) {
                (void)layer->bounds();
                (void)layer->copyDecomposedLayer();
            }
        }
    }
    auto font = GSFont::open(fonts / "GlyphsUnitTestSans3.glyphs");
    EXPECT_FALSE(font->glyphForName("A")->layers().front()->bezierPath().isEmpty());
    EXPECT_FALSE(font->glyphForName("Adieresis")->layers().front()->bezierPath().isEmpty());
}
