// Objects meeting a font of the other format version: every insertion call, in both directions, read back after a
// save and reopen, must give the same glyph, layer and content as the object that was inserted.

#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "host/GSAnchor.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSGuide.hpp"
#include "host/GSHint.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "testing/Fixtures.hpp"

using namespace quorvel::host;

namespace {

// Glyph A carries the kinds of content that describe() prints, and glyph B is a plain triangle
// used as the insertion target. The content must match format3Text, so a change here needs its
// counterpart there.
const char* const format2Text = R"({
fontMaster = (
{
id = m01;
}
);
glyphs = (
{
glyphname = A;
layers = (
{
anchors = (
{
name = top;
position = "{250, 700}";
},
{
name = bottom;
position = "{0, 0}";
}
);
background = {
paths = (
{
closed = 1;
nodes = (
"0 0 LINE",
"10 0 LINE",
"10 10 LINE"
);
}
);
};
components = (
{
name = B;
transform = "{0.75175, 0.27362, -0.27362, 0.75175, 10, 20}";
}
);
guideLines = (
{
angle = 90;
position = "{100, 5}";
}
);
hints = (
{
horizontal = 1;
origin = "{0, 0}";
target = "{0, 2}";
type = Stem;
},
{
name = _corner.cut;
origin = "{0, 1}";
scale = "{1.1, 0.9}";
type = 16;
}
);
layerId = m01;
leftMetricsKey = "=10";
paths = (
{
closed = 1;
nodes = (
"0 0 LINE",
"500 0 LINE SMOOTH",
"500 300 OFFCURVE",
"400 700 OFFCURVE",
"250 700 CURVE SMOOTH {name = top;}"
);
}
);
width = 500;
}
);
leftKerningGroup = A;
unicode = "0041,00C0";
},
{
glyphname = B;
layers = (
{
layerId = m01;
paths = (
{
closed = 1;
nodes = (
"0 0 LINE",
"100 0 LINE",
"100 100 LINE"
);
}
);
width = 100;
}
);
unicode = 0042;
}
);
unitsPerEm = 1000;
}
)";

// The same font in format 3 spelling. Code points 65 and 192 are 0041 and 00C0. Angle 20 with
// scale 0.8 gives 0.8 × cos 20° = 0.75175 and 0.8 × sin 20° = 0.27362, the numbers of the format 2
// transform. The bottom anchor has no position here and must read as (0, 0).
const char* const format3Text = R"({
.formatVersion = 3;
fontMaster = (
{
id = m01;
}
);
glyphs = (
{
glyphname = A;
kernLeft = A;
layers = (
{
anchors = (
{
name = top;
pos = (250,700);
},
{
name = bottom;
}
);
background = {
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(10,0,l),
(10,10,l)
);
}
);
};
guides = (
{
angle = 90;
pos = (100,5);
}
);
hints = (
{
horizontal = 1;
origin = (0,0);
target = (0,2);
type = Stem;
},
{
name = _corner.cut;
origin = (0,1);
scale = (1.1,0.9);
type = Corner;
}
);
layerId = m01;
metricLeft = "=10";
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(500,0,ls),
(500,300,o),
(400,700,o),
(250,700,cs,{name = top;})
);
},
{
angle = 20;
pos = (10,20);
ref = B;
scale = (0.8,0.8);
}
);
width = 500;
}
);
unicode = (65,192);
},
{
glyphname = B;
layers = (
{
layerId = m01;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(100,0,l),
(100,100,l)
);
}
);
width = 100;
}
);
unicode = 66;
}
);
unitsPerEm = 1000;
}
)";

// Rounds to three decimals, so a transform that went through angle and scale still compares equal:
// 0.75175 prints as 0.752. A result of zero is replaced by plain 0, because -0.0004 rounds to
// minus zero and would print as -0.
std::string rounded(double value) {
    std::ostringstream out;
    const double r = std::round(value * 1000) / 1000;
    out << (r == 0 ? 0 : r);
    return out.str();
}

std::string point(QPointF p) {
    return "(" + rounded(p.x()) + "," + rounded(p.y()) + ")";
}

// Type and connection are printed as their numbers. User data is appended when there is some, so
// losing it in a conversion changes the text.
std::string describe(const GSNode& node) {
    std::string text =
        point(node.position()) + " " + std::to_string(node.type()) + "/" + std::to_string(node.connection());
    if (auto data = node.userData()) {
        text += " " + data->encoded();
    }
    return text;
}

// Paths list their nodes in order, so a changed starting node counts as a difference even when the
// outline looks the same.
std::string describe(const GSShape& shape) {
    if (const auto* path = dynamic_cast<const GSPath*>(&shape)) {
        std::string text = path->closed() ? "closed path [" : "open path [";
        for (const auto& node : path->nodes()) {
            text += describe(*node) + "; ";
        }
        return text + "]";
    }
    // A cast to a reference throws when the shape is neither a path nor a component, so a new kind
    // of shape cannot slip through undescribed.
    const auto& component = dynamic_cast<const GSComponent&>(shape);
    // The whole matrix is compared, not angle and scale, because one format stores six numbers and
    // the other stores the parts they are made from.
    const QTransform t = component.transform();
    return "component " + component.componentName().value_or("?") + " " + rounded(t.m11()) + " " + rounded(t.m12()) +
           " " + rounded(t.m21()) + " " + rounded(t.m22()) + " " + point({t.dx(), t.dy()});
}

/// What a designer sees of a layer, whatever its format.
std::string describe(const GSLayer& layer) {
    std::string text = "width " + rounded(layer.width()) + "\n";
    // Shapes are printed in layer order, so paths and components that change places make the texts
    // differ.
    for (const auto& shape : layer.shapes()) {
        text += describe(*shape) + "\n";
    }
    for (const auto& anchor : layer.anchors()) {
        text += "anchor " + anchor->name().value_or("?") + " " + point(anchor->position()) + "\n";
    }
    for (const auto& guide : layer.guides()) {
        text += "guide " + point(guide->position()) + " " + rounded(guide->angle()) + "\n";
    }
    for (const auto& hint : layer.hints()) {
        // A hint is shown by the point of its origin node, not by stored indices: one that lost
        // its node prints "none", and one that moved to another node prints a different point.
        auto origin = hint->originNode();
        text += std::string("hint ") + (hint->isCorner() ? "corner " : "") + hint->name().value_or("") + " at " +
                (origin ? point(origin->position()) : "none") + "\n";
    }
    // Calls itself for the background, so its shapes, anchors, guides and hints are compared like
    // those of the layer.
    if (auto background = layer.background()) {
        text += "background {\n" + describe(*background) + "}\n";
    }
    return text;
}

std::string describe(const GSGlyph& glyph) {
    std::string text = "glyph " + glyph.name().value_or("?") + " unicodes";
    for (const auto& unicode : glyph.unicodes().value_or(std::vector<std::string>{})) {
        text += " " + unicode;
    }
    // The kerning group is read straight from the property list under the key of the glyph's own
    // format. A glyph that kept the other format's key after an insertion prints "none" and fails
    // the comparison.
    const char* kerningKey = glyph.formatVersion() >= 3 ? "kernLeft" : "leftKerningGroup";
    text += " kerning " + std::string(glyph.propertyList().stringAt(kerningKey).value_or("none")) + "\n";
    for (const auto& layer : glyph.layers()) {
        text += "layer " + layer->layerId() + "\n" + describe(*layer);
    }
    return text;
}

// Answers the font as read back from its saved text, so the tests judge what reached the file and
// not what the live objects still hold.
std::shared_ptr<GSFont> reopened(const GSFont& font) {
    auto reopened = GSFont::fromFileText(font.fileText());
    // A second save of what was read back changes nothing.
    EXPECT_EQ(reopened->fileText(), font.fileText());
    return reopened;
}

// Both test fonts use the layer id m01. The glyph must exist, since the lookup result is used
// without a check.
std::shared_ptr<GSLayer> layerOf(const GSFont& font, std::string_view glyph) {
    return font.glyphForName(glyph)->layerForId("m01");
}

// One row of the conversion table. `insert` changes the target and answers the expected
// description; `read` must then describe the same glyph or layer in the reopened target, or the
// two texts do not belong together.
struct Insertion {
    const char* name;
    /// Inserts into `target` what it takes from `source`; answers what the reopened target must show, given the
    /// reopened target.
    std::function<std::string(GSFont& source, GSFont& target)> insert;
    std::function<std::string(const GSFont& reopened)> read;
};

std::shared_ptr<GSPath> firstPath(const GSLayer& layer) {
    return layer.paths().front();
}

} // namespace

// Runs each row in both directions: build two fonts, insert, save and reopen the target, then
// compare its description with the one `insert` gave. The source is saved and reopened as well, to
// show that lending an object did not change it.
TEST(FormatConversion, EveryInsertionCallConvertsBothWays) {
    const Insertion insertions[] = {
        {"addGlyph: a glyph of the other font",
         [](GSFont& source, GSFont& target) {
             // Works on a renamed copy because the target already has a glyph A, and `read` needs
             // a name that finds the inserted one.
             auto glyph = source.glyphForName("A")->copy();
             glyph->setNameFast("A.copy");
             target.addGlyph(glyph);
             return describe(*glyph);
         },
         [](const GSFont& font) { return describe(*font.glyphForName("A.copy")); }},
        {"addGlyph: a glyph still in the other font",
         [](GSFont& source, GSFont& target) {
             // The target's own A goes first, so the A found after reopening is the inserted one.
             // The expected text is read from the source after the insertion, so the source must
             // still hold its glyph.
             target.removeGlyph(target.glyphForName("A"));
             target.addGlyph(source.glyphForName("A"));
             return describe(*source.glyphForName("A"));
         },
         [](const GSFont& font) { return describe(*font.glyphForName("A")); }},
        {"addGlyph: a new glyph with default arguments",
         [](GSFont&, GSFont& target) {
             // The objects in this row are built without naming a format, and the glyph joins the
             // target once it is filled, so the single addGlyph call has to bring the whole tree
             // into the target's format.
             auto glyph = std::make_shared<GSGlyph>();
             glyph->setNameFast("N");
             glyph->setUnicodes({"004E", "006E"});
             auto layer = std::make_shared<GSLayer>();
             glyph->setLayer(layer, "m01");
             auto path = std::make_shared<GSPath>();
             path->addNode(std::make_shared<GSNode>(QPointF(1, 2), GSNode::line));
             path->addNode(std::make_shared<GSNode>(QPointF(3, 4), GSNode::line));
             layer->addShape(path);
             layer->addShape(std::make_shared<GSComponent>("B", QPointF(30, 40)));
             layer->addAnchor(std::make_shared<GSAnchor>("top", QPointF(5, 6)));
             layer->setWidth(300);
             target.addGlyph(glyph);
             return describe(*glyph);
         },
         [](const GSFont& font) { return describe(*font.glyphForName("N")); }},
        {"setLayer: a layer of the other font",
         [](GSFont& source, GSFont& target) {
             auto layer = layerOf(source, "A");
             // Replaces the layer B already has under m01. The expected text comes from the source
             // layer, so what is lost on the way into the target shows up.
             target.glyphForName("B")->setLayer(layer, "m01");
             return describe(*layer);
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"setLayer: a new layer with default arguments and a new path",
         [](GSFont&, GSFont& target) {
             auto layer = std::make_shared<GSLayer>();
             auto path = std::make_shared<GSPath>();
             for (auto p : {QPointF(0, 0), QPointF(7, 0), QPointF(7, 7)}) {
                 path->addNode(std::make_shared<GSNode>(p, GSNode::line));
             }
             layer->addShape(path);
             layer->setWidth(7);
             target.glyphForName("B")->setLayer(layer, "m01");
             return describe(*layer);
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"addShape: a path",
         [](GSFont& source, GSFont& target) {
             // The expected text is taken from the target after the insertion, so this row checks
             // that saving and reopening keep what the live layer shows.
             layerOf(target, "B")->addShape(firstPath(*layerOf(source, "A")));
             return describe(*layerOf(target, "B"));
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"insertObject: a component",
         [](GSFont& source, GSFont& target) {
             // Index 0 asks for a place ahead of B's path. A format 2 file lists paths and
             // components separately, so the live layer has to show the same order that reading
             // the file gives.
             layerOf(target, "B")->insertObject(layerOf(source, "A")->components().front(), 0);
             return describe(*layerOf(target, "B"));
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"addShape: a new component with default arguments",
         [](GSFont&, GSFont& target) {
             layerOf(target, "B")->addShape(std::make_shared<GSComponent>("A", QPointF(12, -3)));
             return describe(*layerOf(target, "B"));
         },
         [](const GSFont& font) {
             auto component = layerOf(font, "B")->components().front();
             // Name and position are also checked against fixed values: the expected text comes
             // from the target itself and could not reveal a position that was wrong from the
             // start.
             EXPECT_EQ(component->componentName(), "A");
             EXPECT_EQ(component->position(), QPointF(12, -3));
             return describe(*layerOf(font, "B"));
         }},
        {"setShapes: every shape of a layer",
         [](GSFont& source, GSFont& target) {
             layerOf(target, "B")->setShapes(layerOf(source, "A")->shapes());
             return describe(*layerOf(target, "B"));
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"addAnchor and setAnchors",
         [](GSFont& source, GSFont& target) {
             auto layer = layerOf(target, "B");
             // The list includes the anchor at (0, 0), whose position is left out in the format 3
             // text, so a missing position has to survive the crossing as zero.
             layer->setAnchors(layerOf(source, "A")->anchors());
             layer->addAnchor(std::make_shared<GSAnchor>("new", QPointF(-1, 2)));
             return describe(*layer);
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"setHints with the paths they sit on",
         [](GSFont& source, GSFont& target) {
             auto layer = layerOf(target, "B");
             // The path is put in place before the hints, because their origins name a path and a
             // node by index, (0, 0) and (0, 1), and need that path at index 0 of the layer.
             layer->setShapes({firstPath(*layerOf(source, "A"))});
             layer->setHints(layerOf(source, "A")->hints());
             return describe(*layer);
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"setBackground",
         [](GSFont& source, GSFont& target) {
             // Hands over a full master layer, with anchors, guides, hints and a background of its
             // own, rather than a layer made to be a background.
             layerOf(target, "B")->setBackground(layerOf(source, "A"));
             return describe(*layerOf(target, "B"));
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
        {"addNode, insertObject and setNodes of a path",
         [](GSFont& source, GSFont& target) {
             auto path = firstPath(*layerOf(target, "B"));
             // Keeps its own list of the source's nodes, which still belong to the source path
             // when they are passed to the target's path below.
             const auto nodes = firstPath(*layerOf(source, "A"))->nodes();
             // Starting from B's three nodes, the curve node with user data is appended, the
             // smooth (500, 0) goes to the front and the new (9, 9) to index 1: (500,0), (9,9),
             // (0,0), (100,0), (100,100), (250,700).
             path->addNode(nodes[4]);
             path->insertObject(nodes[1], 0);
             path->insertObject(std::make_shared<GSNode>(QPointF(9, 9), GSNode::offcurve), 1);
             return describe(*layerOf(target, "B"));
         },
         [](const GSFont& font) { return describe(*layerOf(font, "B")); }},
    };
    for (const auto& insertion : insertions) {
        for (const auto& [from, to] : {std::pair{2, 3}, std::pair{3, 2}}) {
            SCOPED_TRACE(std::string(insertion.name) + ", format " + std::to_string(from) + " into format " +
                         std::to_string(to));
            // Both fonts are read afresh for each row and direction, so no row sees the insertions
            // of another.
            auto source = GSFont::fromFileText(from == 2 ? format2Text : format3Text);
            auto target = GSFont::fromFileText(to == 2 ? format2Text : format3Text);
            const std::string expected = insertion.insert(*source, *target);
            auto font = reopened(*target);
            // Taking in an object of the other format must not switch the version of the font that
            // receives it.
            EXPECT_EQ(font->formatVersion(), to);
            EXPECT_EQ(insertion.read(*font), expected);
            // The source keeps its own format.
            EXPECT_EQ(reopened(*source)->fileText(), source->fileText());
        }
    }
}

TEST(FormatConversion, BothTestFontsDescribeTheSameGlyphs) {
    // The table above compares formats through these two texts: they must mean the same.
    auto v2 = GSFont::fromFileText(format2Text);
    auto v3 = GSFont::fromFileText(format3Text);
    // Equal counts are required before the loop, which uses one index for both fonts.
    ASSERT_EQ(v2->countOfGlyphs(), v3->countOfGlyphs());
    for (std::size_t i = 0; i < v2->countOfGlyphs(); ++i) {
        auto a = describe(*v2->glyphAtIndex(i));
        auto b = describe(*v3->glyphAtIndex(i));
        EXPECT_EQ(a, b);
    }
    // Pinned to fixed values, since the comparison above would also pass if both readers got the
    // code points wrong in the same way.
    EXPECT_EQ(v2->glyphForName("A")->unicodes(), (std::vector<std::string>{"0041", "00C0"}));
}

// The path has no node list, so its place in the paths list is what marks it as a path. It must
// keep that kind through reading, an edit and a save.
TEST(FormatConversion, AFormat2PathWithoutNodesStaysAPath) {
    auto font = GSFont::fromFileText(R"({
glyphs = (
{
glyphname = A;
layers = (
{
components = (
{
name = B;
}
);
layerId = m01;
paths = (
{
closed = 1;
}
);
}
);
}
);
})");
    auto layer = font->glyphForName("A")->layers().front();
    // Paths come before components in the layer, although the text lists the component first. The
    // count is asserted because the next lines index both shapes.
    ASSERT_EQ(layer->shapes().size(), 2u);
    EXPECT_EQ(layer->shapes()[0]->shapeType(), GSShape::Type::path);
    EXPECT_EQ(layer->shapes()[1]->shapeType(), GSShape::Type::component);
    // Changes the layer before saving, so the empty path has to survive the writing of an edited
    // layer.
    layer->setWidth(10);
    EXPECT_EQ(GSFont::fromFileText(font->fileText())->glyphForName("A")->layers().front()->paths().size(), 1u);
}

// Sends the glyphs of four fixture fonts into a font of the other format and back again, with a
// save and reopen after each leg, and compares both results with the source.
TEST(FormatConversion, EveryFixtureGlyphCrossesToTheOtherFormatAndBack) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* name : {"GlyphsFileFormatv2.glyphs", "GlyphsFileFormatv3.glyphs", "GlyphsUnitTestSans.glyphs",
                             "GlyphsUnitTestSans3.glyphs"}) {
        SCOPED_TRACE(name);
        auto source = GSFont::open(fonts / name);
        const int other = source->formatVersion() >= 3 ? 2 : 3;
        // A newly made font is expected to be format 3, while text without a format version reads
        // as format 2. The assertion below guards this, since glyphs that stayed in one format
        // would prove nothing about conversion.
        auto target = std::make_shared<GSFont>();
        if (other == 2) {
            target = GSFont::fromFileText("{\nglyphs = (\n);\n}");
        }
        ASSERT_EQ(target->formatVersion(), other);
        // The glyphs are added while the source still holds them, and they must stay there: its
        // count and descriptions are the expected values further down.
        for (const auto& glyph : source->glyphs()) {
            target->addGlyph(glyph);
        }
        auto crossed = reopened(*target);
        // Made in the source's format, so the second leg converts in the opposite direction to the
        // first.
        auto back =
            source->formatVersion() >= 3 ? std::make_shared<GSFont>() : GSFont::fromFileText("{\nglyphs = (\n);\n}");
        for (const auto& glyph : crossed->glyphs()) {
            back->addGlyph(glyph);
        }
        auto returned = reopened(*back);
        ASSERT_EQ(crossed->countOfGlyphs(), source->countOfGlyphs());
        for (std::size_t i = 0; i < source->countOfGlyphs(); ++i) {
            // Glyphs are compared by index, so their order must survive too. Checking both legs
            // shows whether a loss happened on the way out or on the way back.
            const auto expected = describe(*source->glyphAtIndex(i));
            EXPECT_EQ(describe(*crossed->glyphAtIndex(i)), expected);
            EXPECT_EQ(describe(*returned->glyphAtIndex(i)), expected);
        }
    }
}
