/*
 * Checks the snapshot that GlyphsUI::Layer::make takes of a host layer: its metrics, anchors,
 * guides, shapes and outlines. A font goes through snapshotOf, which finds the glyph and one of
 * its layers and hands font, master and layer to make. The small preview font is checked against
 * literal numbers, since its text is fixed. The fixture fonts are mostly checked against what the
 * host objects themselves report. The table of node numbers needs no font at all.
 */
#include "Quorvel/diff-container/GlyphsUI.hpp"
#include "Quorvel/diff-container/tests/LayerPreviewTestSupport.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "testing/Fixtures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numbers>

using namespace quorvel;
namespace support = quorvel::testing;
using GlyphsUI::Node;

namespace {

// The named glyph must exist and `layer` must be a position in its layers; 0, the default, takes
// the first one.
GlyphsUI::Layer snapshotOf(const host::GSFont& font, std::string_view glyphName, std::size_t layer = 0) {
    const auto glyph = font.glyphForName(glyphName);
    EXPECT_TRUE(glyph) << glyphName;
    const auto hostLayer = glyph->objectInLayersAtIndex(layer);
    return GlyphsUI::Layer::make(font, hostLayer->associatedFontMaster().get(), *hostLayer);
}

// Keeps the order of the snapshot, so comparing the result with a list checks the sorting as well
// as the names.
std::vector<std::string> anchorNames(const GlyphsUI::Layer& layer) {
    std::vector<std::string> names;
    for (const auto& anchor : layer.anchors) {
        names.push_back(anchor.name);
    }
    return names;
}

} // namespace

TEST(GlyphsUILayer, TakesMetricsAnglesAnchorsAndNodesFromTheHostLayer) {
    const auto font = support::previewFont();
    const auto layer = snapshotOf(*font, "q");
    // The font text pairs metricValues with metrics by position: 800 is the ascender, 500 the
    // x-height, the empty entry the baseline, -200 the descender and 12 the italic angle.
    EXPECT_EQ(layer.upm, 1000u);
    EXPECT_EQ(layer.advance, 600);
    EXPECT_EQ(layer.ascender, 800);
    EXPECT_EQ(layer.descender, -200);
    EXPECT_EQ(layer.xHeight, 500);
    // The font gives degrees and the snapshot holds radians, so 12 becomes about 0.209.
    EXPECT_DOUBLE_EQ(layer.italicAngle, 12 * std::numbers::pi / 180);
    // Anchors by name, whatever the host's order.
    EXPECT_EQ(anchorNames(layer), (std::vector<std::string>{"_top", "bottom", "top"}));
    // Stops the test on a wrong count, because the next line indexes the guide; its 90 degrees
    // become pi / 2.
    ASSERT_EQ(layer.guides.size(), 1u);
    EXPECT_DOUBLE_EQ(layer.guides[0].angle, std::numbers::pi / 2);
    EXPECT_TRUE(layer.hints.empty());

    ASSERT_EQ(layer.shapes.size(), 2u);
    // get_if gives null for another kind of shape and also when knownValue() is null, so the
    // assertion below covers both cases.
    const auto* path = std::get_if<GlyphsUI::Path>(layer.shapes[0].knownValue());
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->isClosed);
    std::vector<ExternalValue<Node::NodeType>> types;
    for (const auto& node : path->nodes) {
        types.push_back(node.type);
    }
    using T = Node::NodeType;
    // The nodes in the font text are l, o, o, c, q and ls, in that order; the trailing s affects
    // the connection, not the type.
    EXPECT_EQ(types, (std::vector{ExternalValue<T>::known(T::line), ExternalValue<T>::known(T::offCurve),
                                  ExternalValue<T>::known(T::offCurve), ExternalValue<T>::known(T::cubicCurve),
                                  ExternalValue<T>::known(T::quadraticCurve), ExternalValue<T>::known(T::line)}));
    EXPECT_EQ(path->nodes[5].connection, ExternalValue<Node::Connection>::known(Node::Connection::smooth));
    EXPECT_EQ(path->nodes[0].connection, ExternalValue<Node::Connection>::known(Node::Connection::sharp));

    // The component's outline is the host's, placed where the component stands.
    const auto* component = std::get_if<GlyphsUI::Component>(layer.shapes[1].knownValue());
    ASSERT_TRUE(component);
    EXPECT_EQ(component->glyphName, "dot");
    // The component has just a position, so its origin lands on (50,60) and the 100-unit square of
    // "dot" covers 50 to 150 by 60 to 160.
    EXPECT_EQ(component->transform.map(QPointF(0, 0)), QPointF(50, 60));
    ASSERT_TRUE(component->closedOutline);
    EXPECT_EQ(component->closedOutline->boundingRect(), QRectF(50, 60, 100, 100));
    // The whole layer's outline holds the resolved component too.
    EXPECT_TRUE(layer.closedOutline.boundingRect().contains(QRectF(50, 60, 100, 100)));
}

TEST(GlyphsUILayer, HostNumbersOfNodeTypesAndConnections) {
    using T = Node::NodeType;
    using C = Node::Connection;
    const struct {
        int host;
        ExternalValue<T> type;
    } types[] = {{1, ExternalValue<T>::known(T::line)},
                 {35, ExternalValue<T>::known(T::cubicCurve)},
                 {36, ExternalValue<T>::known(T::quadraticCurve)},
                 {65, ExternalValue<T>::known(T::offCurve)},
                 {0, ExternalValue<T>::unknown()},
                 {2, ExternalValue<T>::unknown()}};
    // Numbers outside the four known ones, here 0 and 2, must come out as unknown instead of
    // falling back to some type.
    for (const auto& c : types) {
        EXPECT_EQ(Node::nodeType(c.host), c.type) << c.host;
    }
    EXPECT_EQ(Node::nodeConnection(0), ExternalValue<C>::known(C::sharp));
    EXPECT_EQ(Node::nodeConnection(100), ExternalValue<C>::known(C::smooth));
    // The connection is not a zero or non-zero flag: 1 is unknown, although 100 means smooth.
    EXPECT_EQ(Node::nodeConnection(1), ExternalValue<C>::unknown());
}

TEST(GlyphsUILayer, SnapshotsOfTheFixtureFonts) {
    QUORVEL_REQUIRE_FONT_FIXTURES(dir);
    for (const char* name : {"GlyphsUnitTestSans3.glyphs", "GlyphsUnitTestSans.glyphs"}) {
        // Adds the file name to failures in this pass of the loop, including those raised inside
        // snapshotOf.
        SCOPED_TRACE(name);
        const auto font = host::GSFont::open(dir / name);
        ASSERT_TRUE(font);
        // A: two paths and three anchors in every master layer; the snapshot keeps them, sorted, with nodes in order.
        const auto glyph = font->glyphForName("A");
        ASSERT_TRUE(glyph);
        for (std::size_t i = 0; i < glyph->countOfLayers(); ++i) {
            const auto hostLayer = glyph->objectInLayersAtIndex(i);
            // The position i counts all layers, so skipping the others here leaves it valid for
            // snapshotOf, which looks the same layer up again.
            if (!hostLayer->isMasterLayer()) {
                continue;
            }
            const auto layer = snapshotOf(*font, "A", i);
            EXPECT_EQ(anchorNames(layer), (std::vector<std::string>{"bottom", "ogonek", "top"}));
            ASSERT_EQ(layer.shapes.size(), hostLayer->shapes().size());
            const auto* first = std::get_if<GlyphsUI::Path>(layer.shapes[0].knownValue());
            ASSERT_TRUE(first);
            // Comparing shapes[0] with paths()[0] works because the first shape of A is a path; a
            // component in front would shift the two lists.
            EXPECT_EQ(first->nodes.size(), hostLayer->paths()[0]->nodes().size());
            EXPECT_EQ(first->nodes[0].position, hostLayer->paths()[0]->nodes()[0]->position());
            EXPECT_EQ(layer.advance, hostLayer->width());
            EXPECT_EQ(layer.descender, hostLayer->associatedFontMaster()->descenderForLayer(hostLayer.get()));
            EXPECT_FALSE(layer.closedOutline.isEmpty());
        }
        // Adieresis: components resolved to the outlines of A and the dieresis, placed by their transforms.
        const auto composite = snapshotOf(*font, "Adieresis");
        ASSERT_EQ(composite.shapes.size(), 2u);
        const auto* base = std::get_if<GlyphsUI::Component>(composite.shapes[0].knownValue());
        const auto* mark = std::get_if<GlyphsUI::Component>(composite.shapes[1].knownValue());
        ASSERT_TRUE(base && mark);
        EXPECT_EQ(base->glyphName, "A");
        EXPECT_EQ(mark->glyphName, "dieresis");
        ASSERT_TRUE(base->closedOutline && mark->closedOutline);
        // Font coordinates grow upwards, so bottom(), which is y plus height, is the upper edge of
        // the mark. It must lie above the middle of the base.
        EXPECT_GT(mark->closedOutline->boundingRect().bottom(), base->closedOutline->boundingRect().center().y());
        EXPECT_TRUE(composite.closedOutline.boundingRect().contains(mark->closedOutline->boundingRect()));
    }
}
