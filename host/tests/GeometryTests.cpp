// Outlines of layers: paths and resolved components, bounds, decomposed copies and overlap removal.

#include <algorithm>
#include <cmath>
#include <set>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "testing/ComponentChain.hpp"
#include "testing/SmallFont.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/ComponentResolution.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "host/OverlapRemoval.hpp"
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

namespace {

/// The decomposed copy's paths, the distinct places where they start, and the outline's closed subpaths.
struct Drawn {
    std::size_t paths = 0;
    std::size_t places = 0;
    std::size_t subpaths = 0;
};

Drawn drawn(const GSLayer& layer) {
    const auto copy = layer.copyDecomposedLayer();
    std::set<std::pair<double, double>> places;
    for (const auto& path : copy->paths()) {
        const QPointF start = path->nodes().at(0)->position();
        places.insert({start.x(), start.y()});
    }
    EXPECT_EQ(copy->bounds(), layer.bounds());
    return {copy->paths().size(), places.size(),
            static_cast<std::size_t>(layer.bezierPath().toSubpathPolygons().size())};
}

} // namespace

TEST(Geometry, SharedComponentsDrawEveryCopyInItsPlace) {
    // One triangle 10 wide at the origin, drawn through components that share glyphs.
    const std::string triangle = "{closed=1;nodes=((0,0,l),(10,0,l),(10,10,l));}";
    const std::string sharedAtTwoScales =
        "{.formatVersion=3;glyphs=({glyphname=X;layers=({layerId=m;shapes=({ref=P;},{ref=P;pos=(100,0);scale=(2,2);});"
        "});},{glyphname=P;layers=({layerId=m;shapes=({ref=T;},{ref=T;pos=(20,0);});});},{glyphname=T;layers=({"
        "layerId=m;shapes=(" +
        triangle + ");});});}";
    // B and C use each other (and draw a triangle each, at 0 and 100), and X draws both through Y: each is drawn
    // once as itself and once inside the other, whose use of it is refused there; what a refusal cut short is
    // not reused.
    const std::string cycleBelowSharing =
        "{.formatVersion=3;glyphs=({glyphname=X;layers=({layerId=m;shapes=({ref=Y;});});},{glyphname=Y;layers=({"
        "layerId=m;shapes=({ref=B;},{ref=C;});});},{glyphname=B;"
        "layers=({layerId=m;shapes=(" +
        triangle +
        ",{ref=C;});});},{glyphname=C;layers=({layerId=m;shapes=({ref=B;},"
        "{closed=1;nodes=((100,0,l),(110,0,l),(110,10,l));});});});}";
    const struct {
        const char* name;
        std::string font;
        const char* glyph;
        std::size_t paths;
        std::size_t places;
        QRectF bounds;
    } cases[] = {
        {"doubling chain of 9", fixtures::componentChainText(9, true), "g0", 512, 512, QRectF(0, 0, 5120, 10)},
        {"its middle", fixtures::componentChainText(9, true), "g4", 32, 32, QRectF(0, 0, 320, 10)},
        {"one glyph at two scales", sharedAtTwoScales, "X", 4, 4, QRectF(0, 0, 160, 20)},
        {"a cycle below shared glyphs", cycleBelowSharing, "X", 4, 2, QRectF(0, 0, 110, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = GSFont::fromFileText(c.font);
        const auto layer = font->glyphForName(c.glyph)->layers().at(0);
        const Drawn result = drawn(*layer);
        EXPECT_EQ(result.paths, c.paths);
        EXPECT_EQ(result.subpaths, c.paths);
        EXPECT_EQ(result.places, c.places);
        EXPECT_EQ(layer->bounds(), c.bounds);
    }
}

TEST(Geometry, DoublingChainDrawsEveryCopyWithinTheBound) {
    // g<i> of a chain of 40 draws 2^(40-i) triangles: all of them while a component's layers fit the bound
    // (g31's two components draw 511 layers each), at most the bound's worth for each component beyond, and
    // none where the triangle lies deeper than the depth bound.
    const auto font = GSFont::fromFileText(fixtures::componentChainText(40, true));
    for (int i = 0; i <= 40; ++i) {
        SCOPED_TRACE(i);
        const auto layer = font->glyphForName("g" + std::to_string(i))->layers().at(0);
        const Drawn result = drawn(*layer);
        if (i >= 31) {
            const std::size_t copies = std::size_t{1} << (40 - i);
            EXPECT_EQ(result.paths, copies);
            EXPECT_EQ(result.places, copies);
            EXPECT_EQ(layer->bounds(), QRectF(0, 0, 10.0 * static_cast<double>(copies), 10));
        } else if (40 - i > static_cast<int>(ComponentResolution::maximumDepth)) {
            EXPECT_EQ(result.paths, 0u); // the triangle lies deeper than resolution goes
        } else {
            EXPECT_GT(result.paths, 0u);
            EXPECT_LE(result.paths, 2 * ComponentResolution::maximumResolutions);
        }
    }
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

    // A copy that borrows the glyph (to resolve what it draws) is still no part of the font: its edits are no
    // undo steps of the font, while the glyph's own layers' edits are.
    copy->setParent(layer->glyph());
    copy->flattenOutlines();
    copy->setWidth(copy->width() + 10);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(font->glyphForName("Aacute")->layerForId("m01")->representation(), before);
    layer->setWidth(layer->width() + 10);
    EXPECT_TRUE(undo->canUndo());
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

namespace {

/// The pixels that `a` and `b` (non-zero winding) fill differently, drawn together at 512 pixels across.
std::pair<int, int> differingAndFilledPixels(const QPainterPath& a, const QPainterPath& b) {
    const QRectF bounds = a.boundingRect().united(b.boundingRect());
    QImage images[2] = {QImage(512, 512, QImage::Format_Grayscale8), QImage(512, 512, QImage::Format_Grayscale8)};
    const QPainterPath* paths[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        images[k].fill(0);
        QPainter painter(&images[k]);
        const double scale = 500 / std::max({bounds.width(), bounds.height(), 1.0});
        painter.translate(6, 6);
        painter.scale(scale, scale);
        painter.translate(-bounds.topLeft());
        QPainterPath path = *paths[k];
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, Qt::white);
    }
    int differing = 0;
    int filled = 0;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const bool first = qGray(images[0].pixel(x, y)) > 127;
            differing += first != (qGray(images[1].pixel(x, y)) > 127);
            filled += first;
        }
    }
    return {differing, filled};
}

int curveElements(const QPainterPath& path) {
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i) {
        count += path.elementAt(i).isCurveTo();
    }
    return count;
}

} // namespace

TEST(Geometry, OverlapRemovalKeepsCurvesAndTheFilledArea) {
    // Two overlapping rings (an outer and a counter each) and a bar across them: curves stay curves.
    QPainterPath rings;
    for (double x : {0.0, 120.0}) {
        rings.addEllipse(QPointF(x, 0), 100, 100);
        QPainterPath counter;
        counter.addEllipse(QPointF(x, 0), 60, 60);
        rings.addPath(counter.toReversed());
    }
    rings.addRect(-50, -10, 220, 20);
    rings.setFillRule(Qt::WindingFill);
    const QPainterPath merged = removeOverlaps(rings);
    EXPECT_GT(curveElements(merged), 8);
    auto [differing, filled] = differingAndFilledPixels(rings, merged);
    EXPECT_LT(differing, filled / 200) << differing << " of " << filled;
    // No outline of the result crosses another: drawn with either fill rule it fills the same.
    QPainterPath evenOdd = merged;
    evenOdd.setFillRule(Qt::OddEvenFill);
    auto [crossing, unused] = differingAndFilledPixels(merged, evenOdd);
    EXPECT_LT(crossing, filled / 200);

    auto layer = std::make_shared<GSLayer>();
    for (auto& path : GSPath::pathsFromPainterPath(rings, 3)) {
        layer->addShape(path);
    }
    layer->flattenOutlines();
    const auto subpaths = merged.toSubpathPolygons();
    EXPECT_EQ(layer->paths().size(), static_cast<std::size_t>(subpaths.size()));
    for (const auto& polygon : subpaths) {
        EXPECT_GT(polygon.boundingRect().width(), 1);
    }
    EXPECT_GT(curveElements(layer->bezierPath()), 8);
}

TEST(Geometry, OverlapRemovalOnFixtureLayers) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    // Every layer of the unit-test font, every seventh of a real family.
    for (auto [file, step] : {std::pair{"GlyphsUnitTestSans3.glyphs", 1}, {"AtkinsonHyperlegible.glyphs", 7}}) {
        auto font = GSFont::open(fonts / file);
        int index = 0;
        int layers = 0;
        for (const auto& glyph : font->glyphs()) {
            for (const auto& layer : glyph->layers()) {
                const QPainterPath outline = layer->copyDecomposedLayer()->bezierPath();
                if (outline.isEmpty() || index++ % step != 0) {
                    continue;
                }
                SCOPED_TRACE(std::string(file) + " " + glyph->name().value_or("") + " " + layer->layerId());
                const QPainterPath merged = removeOverlaps(outline);
                auto [differing, filled] = differingAndFilledPixels(outline, merged);
                EXPECT_LE(differing, filled / 100 + 8) << differing << " of " << filled;
                EXPECT_EQ(curveElements(merged) > 0, curveElements(outline) > 0);
                ++layers;
            }
        }
        EXPECT_GT(layers, 40) << file;
    }
}
