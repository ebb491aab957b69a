// What later subsystems call on the font model beyond reading and saving: lookups by id and index, the instance
// editing surface, the hooks a document listens to, and redirecting references to a renamed glyph.

#include <cmath>

#include <gtest/gtest.h>

#include "testing/SmallFont.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSAxis.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSHint.hpp"
#include "host/GSInstance.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/UndoManager.hpp"

using namespace quorvel::host;

namespace {

/// The small font with a family name, an axis, an instance and a corner component on acute that refers to A.
std::shared_ptr<GSFont> makeFont() {
    // The additions are spliced into the text before parsing, so the font takes the same path as
    // one read from a file. Each search string must occur in smallFontText exactly as written:
    // find would otherwise return npos and replace would throw std::out_of_range.
    std::string text = fixtures::smallFontText;
    // The number is the length of the search string, here 19 characters; it has to change together
    // with that string, or the splice leaves or eats characters.
    text.replace(text.find(".formatVersion = 3;"), 19, R"(.formatVersion = 3;
axes = (
{
name = Weight;
tag = wght;
}
);
familyName = "Small Sans";)");
    text.replace(text.find("unitsPerEm = 1000;"), 18, R"(instances = (
{
axesValues = (
400
);
name = Regular;
}
);
unitsPerEm = 1000;)");
    // The match runs through the opening brace of acute's first layer (32 characters, line breaks
    // included), so the hints land inside that layer.
    text.replace(text.find("glyphname = acute;\nlayers = (\n{\n"), 32, R"(glyphname = acute;
layers = (
{
hints = (
{
name = A;
origin = (0,1);
type = Corner;
}
);
)");
    return GSFont::fromFileText(text);
}

} // namespace

TEST(HostSurface, LookupsByIdIndexAndCodePoint) {
    auto font = makeFont();
    EXPECT_EQ(font->fontName(), "Small Sans");
    // Indexes count from zero: the font has two masters, so 1 is the last and 2 gives null rather
    // than failing.
    EXPECT_EQ(font->fontMasterAtIndex(1)->name(), "Bold");
    EXPECT_FALSE(font->fontMasterAtIndex(2));

    auto a = font->glyphForName("A");
    const auto id = a->id();
    EXPECT_FALSE(id.empty());
    EXPECT_NE(id, font->glyphForName("acute")->id());
    EXPECT_EQ(font->glyphForId(id), a);
    // A copy of the font finds the same glyph by the same id; a glyph copied alone keeps it too.
    auto copy = font->copy();
    EXPECT_EQ(copy->glyphForId(id)->name(), "A");
    EXPECT_EQ(a->copy()->id(), id);
    EXPECT_FALSE(font->glyphForId("nothing"));

    EXPECT_EQ(a->unicodeChar(), 0x41u);
    // A glyph without a code point answers 0, so callers must not take 0 for a real character.
    EXPECT_EQ(font->glyphForName("acute")->unicodeChar(), 0u);
    EXPECT_FALSE(a->locked());
    a->setLocked(true);
    EXPECT_TRUE(GSFont::fromFileText(font->fileText())->glyphForName("A")->locked());

    auto aacute = font->glyphForName("Aacute")->layerForId("m01");
    // Names come in the order of the layer's components, which the comparison of vectors also
    // checks.
    EXPECT_EQ(aacute->componentNames(), (std::vector<std::string>{"A", "acute"}));
}

TEST(HostSurface, InstancesAreEditedUndoablyAndSaved) {
    auto font = makeFont();
    auto undo = std::make_shared<BasicUndoManager>();
    font->setUndoManager(undo);
    auto instance = font->instances().front();
    // The same id is used below on the reread font, so the test also needs an axis to keep its id
    // through saving and reading.
    const auto axisId = font->axes().front()->axisId();
    const auto original = font->fileText();

    instance->setName("Bold");
    instance->setExports(false);
    instance->setType(GSInstance::Type::variable);
    instance->setIsBold(true);
    instance->setIsItalic(true);
    instance->setAxisValueValue(700, axisId);
    // An id that matches no axis must do no harm: the Weight value is still 700 after rereading.
    instance->setAxisValueValue(1, "no such axis");
    instance->setCustomValue("postscriptFontName", plist::makeString("SmallSans-Bold"));
    instance->setCustomValue("Rename Glyphs", plist::makeString("x"));
    // Setting no value removes the parameter, which is why just one custom parameter,
    // postscriptFontName, is left in the reread instance.
    instance->setCustomValue("Rename Glyphs", std::nullopt);
    instance->setUserData("org.quorvel.test", plist::makeString("kept"));

    // The checks read a second font built from the saved text, so they prove what was written out
    // and not merely what the setters left in memory.
    auto rereadFont = GSFont::fromFileText(font->fileText());
    auto reread = rereadFont->instances().front();
    EXPECT_EQ(reread->name(), "Bold");
    EXPECT_FALSE(reread->exports());
    EXPECT_EQ(reread->type(), GSInstance::Type::variable);
    EXPECT_TRUE(reread->isBold());
    EXPECT_TRUE(reread->isItalic());
    EXPECT_EQ(reread->axisValueValueForId(axisId), 700);
    EXPECT_EQ(plist::text(*reread->customValueForKey("postscriptFontName")), "SmallSans-Bold");
    EXPECT_FALSE(reread->customValueForKey("Rename Glyphs"));
    EXPECT_EQ(reread->customParameters().size(), 1u);
    EXPECT_EQ(plist::text(*reread->userDataForKey<quorvel::PropertyList>("org.quorvel.test")), "kept");

    // A copy is detached: editing it leaves the font alone.
    auto copy = instance->copy();
    copy->setName("Copy");
    EXPECT_EQ(instance->name(), "Bold");
    EXPECT_FALSE(copy->font());

    // Undoes every step, and the text must then match exactly; an edit that registered no undo
    // step would leave a difference.
    while (undo->canUndo()) {
        undo->undo();
    }
    EXPECT_EQ(font->fileText(), original);
}

TEST(HostSurface, HooksRunOnEditsAndWhenInterfaceUpdatesResume) {
    auto font = makeFont();
    auto undo = std::make_shared<BasicUndoManager>();
    font->setUndoManager(undo);
    int edits = 0;
    int resumed = 0;
    font->addEditHandler([&] { ++edits; });
    font->addInterfaceUpdateHandler([&] { ++resumed; });

    struct Case {
        const char* name;
        // The argument makes the two runs differ: the width becomes 511 and then 512, and bold
        // goes on and then off, so the second run is a real change too.
        std::function<void(int)> edit;
        bool isEdit;
    };
    const Case cases[] = {
        {"layer", [&](int n) { font->glyphForName("A")->layers().front()->setWidth(510 + n); }, true},
        {"glyph", [&](int n) { font->glyphForName("A")->setColorIndex(n); }, true},
        {"instance", [&](int n) { font->instances().front()->setIsBold(n == 1); }, true},
        {"glyph added",
         [&](int) {
             auto glyph = std::make_shared<GSGlyph>(3);
             glyph->setName("B");
             font->addGlyph(glyph);
         },
         true},
        {"copy being prepared",
         [&](int n) {
             // The copy knows the font as its parent but is never added to it, so renaming it must
             // not reach the edit handlers.
             auto copy = font->glyphForName("A")->copy();
             copy->setParent(font);
             copy->setName("A.prepared" + std::to_string(n));
         },
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        edits = 0;
        test.edit(1);
        // Only whether the handler ran is compared, because one edit may call it more than once.
        EXPECT_EQ(edits > 0, test.isEdit);
        // The same edit with undo registration off still tells the document.
        edits = 0;
        {
            // The pause lasts to the end of this block, so the next case starts with registration
            // on again.
            UndoRegistrationPause pause(undo.get());
            if (std::string_view(test.name) != "glyph added") {
                test.edit(2);
            } else {
                // The first run already added B, so this case tests the opposite edit, a removal,
                // instead of adding a second glyph of that name.
                font->removeGlyph(font->glyphForName("B"));
            }
        }
        EXPECT_EQ(edits > 0, test.isEdit);
    }

    // Stops nest: after two of them the first enable still leaves one open, and only the second
    // runs the handler, once.
    font->stopUpdateInterface();
    font->stopUpdateInterface();
    font->enableUpdateInterface();
    EXPECT_EQ(resumed, 0);
    font->enableUpdateInterface();
    EXPECT_EQ(resumed, 1);
    font->enableUpdateInterface(); // unbalanced: nothing to resume
    EXPECT_EQ(resumed, 1);
}

TEST(HostSurface, ReferencesFollowARenamedGlyphOneUndoStepPerLayer) {
    auto font = makeFont();
    auto undo = std::make_shared<BasicUndoManager>();
    font->setUndoManager(undo);
    const auto original = font->fileText();
    // Renaming alone leaves the references as they were; the three counted on the next line are
    // still there to be redirected.
    font->glyphForName("A")->setName("A.base");
    EXPECT_EQ(font->redirectReferences("A", "A.base"), 3u); // Aacute in two masters, acute's corner
    auto aacute = font->glyphForName("Aacute");
    EXPECT_EQ(aacute->layerForId("m01")->componentNames(), (std::vector<std::string>{"A.base", "acute"}));
    EXPECT_EQ(aacute->layerForId("m02")->componentNames(), (std::vector<std::string>{"A.base"}));
    EXPECT_EQ(font->glyphForName("acute")->layerForId("m01")->hints().front()->name(), "A.base");
    EXPECT_EQ(font->redirectReferences("A", "A.base"), 0u);

    // Counting the steps shows how the changes are grouped: each changed layer is one step,
    // separate from the rename.
    int steps = 0;
    while (undo->canUndo()) {
        undo->undo();
        ++steps;
    }
    EXPECT_EQ(steps, 4); // the rename and three layers
    EXPECT_EQ(font->fileText(), original);
}

// The corner's ends lie 20 from its origin along each axis. Node 1 at (100,0) therefore gives way
// to (80,0), (90,10), (100,20), and node 2 at (100,100) to (100,80), (90,90), (80,100), so four
// nodes become eight.
TEST(HostSurface, CornerComponentsMergeIntoTheirPaths) {
    auto font = GSFont::fromFileText(R"({
.formatVersion = 3;
fontMaster = (
{
id = m01;
}
);
glyphs = (
{
glyphname = _corner.serif;
layers = (
{
layerId = m01;
shapes = (
{
closed = 0;
nodes = (
(0,20,l),
(10,10,l),
(20,0,l)
);
}
);
width = 0;
}
);
},
{
glyphname = L;
layers = (
{
hints = (
{
name = _corner.serif;
origin = (0,1);
type = Corner;
},
{
name = _corner.serif;
origin = (0,2);
type = Corner;
},
{
name = _corner.missing;
origin = (0,3);
type = Corner;
}
);
layerId = m01;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(100,0,l),
(100,100,l),
(0,100,l)
);
}
);
width = 100;
}
);
}
);
}
)");
    auto undo = std::make_shared<BasicUndoManager>();
    font->setUndoManager(undo);
    const auto original = font->fileText();
    auto layer = font->glyphForName("L")->layers().front();
    auto hints = layer->hints();

    // The highlight: the corner placed at its node, and a ring that keeps its size on screen.
    auto near = [](QRectF a, QRectF b) {
        return std::abs(a.left() - b.left()) < 1e-6 && std::abs(a.top() - b.top()) < 1e-6 &&
               std::abs(a.right() - b.right()) < 1e-6 && std::abs(a.bottom() - b.bottom()) < 1e-6;
    };
    // The ring has radius 6 divided by the scale. At scale 2 it reaches 3 around (100,0), and
    // joined with the corner's box from (80,0) to (100,20) it gives (80,-3) to (103,20).
    EXPECT_TRUE(near(hints[0]->highlightPathForScale(2).boundingRect(), QRectF(QPointF(80, -3), QPointF(103, 20))));
    // With no corner glyph to place, only the ring is left: radius 6 around node 3 at (0,100).
    EXPECT_TRUE(near(hints[2]->highlightPathForScale(1).boundingRect(), QRectF(-6, 94, 12, 12)));

    layer->decomposeCorners();
    std::vector<QPointF> positions;
    for (const auto& node : layer->paths().front()->nodes()) {
        positions.push_back(node->position());
    }
    EXPECT_EQ(positions,
              (std::vector<QPointF>{{0, 0}, {80, 0}, {90, 10}, {100, 20}, {100, 80}, {90, 90}, {80, 100}, {0, 100}}));
    // The corner that has no glyph stays, moved along to its node's new index.
    ASSERT_EQ(layer->hints().size(), 1u);
    EXPECT_EQ(layer->hints().front()->name(), "_corner.missing");
    // Two corners before it each added two nodes, so its node moved from index 3 to 7; an index
    // left at 3 would now point at (100,20).
    EXPECT_EQ(layer->hints().front()->originNode()->position(), QPointF(0, 100));

    while (undo->canUndo()) {
        undo->undo();
    }
    EXPECT_EQ(font->fileText(), original);
}

TEST(HostSurface, MastersDrawTheirIconAndInstancesTheirNearestMasters) {
    auto font = makeFont();
    // Counts pixels that are more than half opaque, so faint antialiased edges do not pass for a
    // drawn shape.
    auto opaquePixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                count += qAlpha(image.pixel(x, y)) > 127;
            }
        }
        return count;
    };
    const QImage regular = font->fontMasters()[0]->icon();
    const QImage bold = font->fontMasters()[1]->icon();
    ASSERT_EQ(regular.size(), QSize(32, 32));
    EXPECT_GT(opaquePixels(regular), 20);
    EXPECT_NE(regular, bold); // each master draws its own layer of A
    // The instance's Weight is 400, and its image must equal the first master's icon pixel for
    // pixel.
    EXPECT_EQ(font->instances().front()->image(), regular);
    EXPECT_EQ(font->fontMasters()[0]->icon(64).size(), QSize(64, 64));

    // Nothing to draw: no outlines, or no font.
    auto empty = GSFont::fromFileText("{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\n}\n);\n}\n");
    EXPECT_TRUE(empty->fontMasters().front()->icon().isNull());
    // A copied instance belongs to no font, so it has no masters to draw from and returns a null
    // image.
    EXPECT_TRUE(font->instances().front()->copy()->image().isNull());
}
