// Reading the font model from both format versions: masters, axes, metrics, instances, code points and layers.

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/NumberText.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSAxis.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"
#include "host/GSLayer.hpp"
#include "host/GSMetric.hpp"
#include "host/GSPath.hpp"
#include "testing/Fixtures.hpp"
#include "testing/SmallFont.hpp"

using namespace quorvel::host;

// Runs one set of expectations over a format 2 and a format 3 font, with the version in the trace,
// so a value that just one reader gets right shows up under its version. The version number and
// the stored metrics differ by format and are checked outside the loop.
TEST(FontModel, BothFormatVersionsReadTheSameFont) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto v2 = GSFont::open(fonts / "GlyphsUnitTestSans.glyphs");
    auto v3 = GSFont::open(fonts / "GlyphsUnitTestSans3.glyphs");
    EXPECT_EQ(v2->formatVersion(), 2);
    EXPECT_EQ(v3->formatVersion(), 3);
    for (const auto& font : {v2, v3}) {
        SCOPED_TRACE(font->formatVersion());
        EXPECT_EQ(font->unitsPerEm(), 1000u);
        // Stops the test on a wrong count, because the lines below index the masters without
        // looking at the size again.
        ASSERT_EQ(font->fontMasters().size(), 3u);
        EXPECT_EQ(font->fontMasters()[0]->name(), "Light");
        EXPECT_EQ(font->fontMasters()[0]->id(), "C4872ECA-A3A9-40AB-960A-1DB2202F16DE");
        EXPECT_EQ(font->defaultFontMaster(0), font->fontMasters()[0]);
        EXPECT_EQ(font->fontMasterForId("BFFFD157-90D3-4B85-B99D-9A2F366F03CA")->name(), "Bold");
        ASSERT_FALSE(font->axes().empty());
        // An axis without a stored tag answers nothing here, and the default tag then stands in,
        // so both files have to arrive at the same tag.
        EXPECT_EQ(font->axes()[0]->axisTag().value_or(font->axes()[0]->axisTagDefault()), "wght");
        // The lookup key is the id of this font's own axis, so the two files need not share axis
        // ids.
        EXPECT_EQ(font->fontMasters()[0]->axisValueValueForId(font->axes()[0]->axisId()), 17);
        EXPECT_EQ(font->fontMasters()[0]->descenderForLayer(), -200);
        EXPECT_EQ(font->fontMasters()[0]->ascenderForLayer(), 800);

        auto adieresis = font->glyphForName("Adieresis");
        ASSERT_TRUE(adieresis);
        EXPECT_EQ(adieresis->unicode(), "00C4");
        EXPECT_EQ(font->glyphForUnicode("00C4"), adieresis);
        EXPECT_EQ(adieresis->countOfLayers(), 3u);
        // This is the id of the first master, which is why the layer must count as a master layer
        // and answer that master's name, Light, and its descender, -200.
        auto layer = adieresis->layerForId("C4872ECA-A3A9-40AB-960A-1DB2202F16DE");
        ASSERT_TRUE(layer);
        EXPECT_TRUE(layer->isMasterLayer());
        EXPECT_EQ(layer->name(), "Light");
        EXPECT_EQ(layer->width(), 593);
        ASSERT_EQ(layer->components().size(), 2u);
        EXPECT_EQ(layer->components()[1]->componentName(), "dieresis");
        EXPECT_EQ(layer->components()[1]->position(), QPointF(110, 230));
        // Compares handles: the component has to resolve to the very glyph object the font holds
        // under that name.
        EXPECT_EQ(layer->components()[1]->component(), font->glyphForName("dieresis"));
        EXPECT_EQ(adieresis->sortedLayers().front(), layer);
        EXPECT_EQ(layer->descender(), -200);

        auto a = font->glyphForName("a");
        auto aLayer = a->layers().front();
        ASSERT_FALSE(aLayer->anchors().empty());
        EXPECT_EQ(aLayer->anchorForName("bottom")->position(), QPointF(184, 0));
        EXPECT_FALSE(aLayer->paths().empty());
        EXPECT_FALSE(aLayer->paths().front()->nodes().empty());
        EXPECT_FALSE(font->instances().empty());
    }
    // The format 2 font answers no metrics list at all, although its masters gave the same
    // ascender and descender in the loop above.
    EXPECT_FALSE(v2->metrics());
    ASSERT_TRUE(v3->metrics());
    EXPECT_EQ(v3->metrics()->front()->typeName(), "ascender");
}

// Reads code points from both formats, then replaces and clears them, checking after the
// replacement that the font's lookup by code point follows the glyph.
TEST(FontModel, CodePointsOfBothFormats) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    for (const char* file : {"GlyphsFileFormatv2.glyphs", "GlyphsFileFormatv3.glyphs"}) {
        SCOPED_TRACE(file);
        auto font = GSFont::open(fonts / file);
        auto a = font->glyphForName("A");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->unicodes(), (std::vector<std::string>{"0041", "0061"}));
        a->setUnicodes({"00C0"});
        EXPECT_EQ(a->unicodes(), (std::vector<std::string>{"00C0"}));
        // Setting new code points must both add the new entry and drop the old one: a lookup that
        // kept 0041 would still hand out this glyph.
        EXPECT_EQ(font->glyphForUnicode("00C0"), a);
        EXPECT_FALSE(font->glyphForUnicode("0041"));
        // Clearing leaves no value, which differs from a list of length zero: callers have to test
        // the result before reading it.
        a->setUnicodes({});
        EXPECT_FALSE(a->unicodes());
    }
}

// Temporary data and user data are separate stores. User data reaches the file text, while a copy
// of the font comes without the temporary data of its source.
TEST(FontModel, InstanceDataAndCopies) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    auto font = GSFont::open(fonts / "GlyphsUnitTestSans3.glyphs");
    auto instance = font->instances().front();
    // The same key is used in both stores on purpose: the temporary value must not show through
    // when user data is asked for.
    instance->setTempData("fpID", std::any(std::string("temporary")));
    EXPECT_EQ(instance->tempDataForKey<std::string>("fpID"), "temporary");
    EXPECT_FALSE(instance->userDataForKey<std::string>("fpID"));
    instance->setUserData("fpID", std::any(std::string("kept")));
    EXPECT_EQ(instance->userDataForKey<std::string>("fpID"), "kept");
    EXPECT_NE(font->fileText().find("fpID = kept;"), std::string::npos);

    font->setTempData(GSFont::GSFontFilePathKey, std::any(std::string("/tmp/x.glyphs")));
    auto copy = font->copy();
    // Equal text shows that the copy is complete; the checks after it show that it shares no glyph
    // with the source and that its glyphs point back to the copy.
    EXPECT_EQ(copy->fileText(), font->fileText());
    EXPECT_FALSE(copy->tempDataForKey<std::string>(GSFont::GSFontFilePathKey));
    EXPECT_NE(copy->glyphForName("A"), font->glyphForName("A"));
    EXPECT_EQ(copy->glyphForName("A")->font(), copy);
    // Renaming in the copy must leave the source's lookup by name alone, so A is still found
    // there.
    copy->glyphForName("A")->setName("B.x");
    EXPECT_TRUE(font->glyphForName("A"));
}

// Follows one held node through copying, removal from its path and the release of the font, the
// path and the copy. The parent link has to be right at each stage, and the position must stay
// readable at the end.
TEST(FontModel, NodesOutliveTheirPathAndCopiesStandApart) {
    auto font = fixtures::makeSmallFont();
    auto path = font->glyphForName("A")->layerForId("m01")->paths().front();
    ASSERT_GE(path->countOfNodes(), 3u);
    const auto node = path->nodeAtIndex(1);
    // Taken by value before the edits, so the later comparisons do not depend on the node they
    // check.
    const QPointF position = node->position();

    auto copy = path->copy();
    EXPECT_EQ(copy->nodeAtIndex(1)->parentPath(), copy);
    copy->nodeAtIndex(1)->setPosition(position + QPointF(5, 5));
    EXPECT_EQ(node->position(), position);
    EXPECT_EQ(node->parentPath(), path);

    // Removal has to clear the node's parent link; otherwise a held node would go on naming a path
    // that no longer lists it.
    path->removeObjectFromNodesAtIndex(1);
    EXPECT_FALSE(node->parentPath());
    // After these three resets the test's own handle is what keeps the node alive, so reading its
    // position must not need the path or the font.
    font.reset();
    path.reset();
    copy.reset();
    EXPECT_EQ(node->position(), position) << "a node held alone lives on";
}

// Objects read from a file share memory with those read after them: each held alone stays whole after its font
// and the fonts read after it, enough to fill several chunks, are gone (under the address sanitizer, a block given
// back too early is a fault).
TEST(FontModel, ObjectsReadFromAFileOutliveTheirFont) {
    auto font = fixtures::makeSmallFont();
    auto layer = font->glyphForName("A")->layerForId("m01");
    auto anchor = layer->anchors().at(0);
    auto path = layer->paths().at(0);
    auto component = font->glyphForName("Aacute")->layers().at(0)->components().at(0);
    // The expected texts are made while the font still exists, as plain strings that own their
    // characters.
    const std::string layerText = layer->representation();
    const std::string pathText = path->propertyList().encoded();
    const auto anchorName = anchor->name();
    font.reset();
    // Each round reads a font and drops it at the end of the body. Memory given back too early
    // would be reused by these reads, and the texts compared afterwards would change.
    for (int round = 0; round < 400; ++round) {
        auto other = fixtures::makeSmallFont();
        std::size_t shapes = 0;
        for (const auto& glyph : other->glyphs()) {
            for (const auto& otherLayer : glyph->layers()) {
                shapes += otherLayer->countOfShapes();
            }
        }
        EXPECT_GT(shapes, 0u);
    }
    EXPECT_EQ(layer->representation(), layerText);
    // The layer goes before the path is read, so the path is checked without the layer it came
    // from.
    layer.reset();
    EXPECT_EQ(path->propertyList().encoded(), pathText);
    EXPECT_EQ(anchor->name(), anchorName);
    EXPECT_EQ(component->componentName(), std::optional<std::string>("A"));
    path->nodeAtIndex(0)->setPosition(QPointF(1, 2));
    EXPECT_EQ(path->nodeAtIndex(0)->position(), QPointF(1, 2));
    const auto count = path->countOfNodes();
    // The count stays the same: with nodes a, b, c the insert gives a, n, b, c and the removal n,
    // b, c, so the new node at (3, 4) ends at index 0.
    path->insertObject(std::make_shared<GSNode>(QPointF(3, 4), GSNode::line), 1);
    path->removeObjectFromNodesAtIndex(0);
    ASSERT_EQ(path->countOfNodes(), count);
    EXPECT_EQ(path->nodeAtIndex(0)->position(), QPointF(3, 4));
}

// A node's editing state and user data are kept apart from its position: each is read back, copied with the node
// and with its path, and set back to nothing.
TEST(FontModel, NodeEditingStateAndUserDataGoWithCopies) {
    auto font = fixtures::makeSmallFont();
    auto path = font->glyphForName("A")->layerForId("m01")->paths().front();
    const auto node = path->nodeAtIndex(1);
    // A node nobody has edited answers these defaults, and the end of the test has to come back to
    // exactly them.
    EXPECT_EQ(node->orientation(), 0);
    EXPECT_FALSE(node->isLocked());
    EXPECT_FALSE(node->attributes());
    EXPECT_FALSE(node->userData());
    const auto attributes = quorvel::PropertyList::decode("{kind = corner;}");
    const auto userData = quorvel::PropertyList::decode("{name = top;}");
    node->setOrientation(2);
    node->setLocked(true);
    node->setAttributes(attributes);
    node->setUserData(userData);
    // Copied after the state is set. The loop below then covers the node itself, a copy made from
    // the node and the node inside the copied path, since path copying could lose state that node
    // copying keeps.
    const auto pathCopy = path->copy();
    for (const auto& held : {node, node->copy(), pathCopy->nodeAtIndex(1)}) {
        EXPECT_EQ(held->orientation(), 2);
        EXPECT_TRUE(held->isLocked());
        EXPECT_EQ(held->attributes(), attributes);
        EXPECT_EQ(held->userData(), userData);
    }
    EXPECT_NE(path->propertyList().encoded().find("name = top;"), std::string::npos);
    pathCopy->nodeAtIndex(1)->setLocked(false);
    EXPECT_TRUE(node->isLocked()) << "a copy's state is its own";
    node->setOrientation(0);
    node->setLocked(false);
    // Passing nothing removes the value, and the path's text must lose the user data again rather
    // than keep an empty entry.
    node->setAttributes(std::nullopt);
    node->setUserData(std::nullopt);
    EXPECT_EQ(node->orientation(), 0);
    EXPECT_FALSE(node->isLocked());
    EXPECT_FALSE(node->attributes());
    EXPECT_FALSE(node->userData());
    EXPECT_EQ(path->propertyList().encoded().find("name = top;"), std::string::npos);
}

// A script holding a node keeps editing the path's node after the path gained or lost another one.
TEST(FontModel, AHeldNodeStaysThePathsAcrossInsertsAndRemovals) {
    auto font = fixtures::makeSmallFont();
    auto undo = std::make_shared<BasicUndoManager>();
    // Attached before the edits, so the move undone further down is recorded.
    font->setUndoManager(undo);
    auto path = font->glyphForName("A")->layerForId("m01")->paths().front();
    ASSERT_GE(path->countOfNodes(), 3u);
    const auto held = path->nodeAtIndex(2);
    const auto dropped = path->nodeAtIndex(0);

    // The held node starts at index 2. Removing index 0 moves it to 1, inserting at 0 brings it
    // back to 2, and inserting at 3 lands behind it, so it must be found at 2 again.
    path->removeObjectFromNodesAtIndex(0);
    path->insertObject(std::make_shared<GSNode>(QPointF(9, 9), GSNode::line), 0);
    path->insertObject(std::make_shared<GSNode>(QPointF(8, 8), GSNode::line), 3);
    EXPECT_EQ(held->parentPath(), path);
    EXPECT_EQ(path->nodeAtIndex(2), held);
    EXPECT_FALSE(dropped->parentPath());

    const auto before = font->fileText();
    held->setPosition({123, 456});
    const auto* nodes = path->propertyList().find("nodes");
    ASSERT_TRUE(nodes);
    // The path's written node must show the move made through the held handle; a path that had
    // swapped in another object would write the old position.
    EXPECT_EQ(nodes->elements()[2], held->propertyList());
    EXPECT_NE(font->fileText().find("123,456"), std::string::npos);
    // A removed node stays editable, but its new position must not turn up in the font's text.
    dropped->setPosition({777, 777});
    EXPECT_EQ(font->fileText().find("777,777"), std::string::npos);

    // One undo has to restore the text from before the held node's move, with the earlier inserts
    // kept. The dropped node moved later, so that move must not take the place of the step undone.
    undo->undo();
    EXPECT_EQ(font->fileText(), before);

    // The node is already at index 2, so the insert would list it twice. The new place keeps the
    // held object, and the old entry, pushed to index 3, becomes a copy with the same position.
    path->insertObject(held, 0);
    EXPECT_EQ(path->nodeAtIndex(0), held);
    EXPECT_NE(path->nodeAtIndex(3), held) << "a node listed twice is copied";
    EXPECT_EQ(path->nodeAtIndex(3)->position(), held->position());
}

TEST(FontModel, NodeCoordinatesReadAsEveryOtherNumber) {
    // Integers take a shorter way than other numbers: both must give what the number reader gives.
    const char* const coordinates[] = {"0",    "-0",    "7",   "007", "-12", "999999999", "-999999999", "1000000000",
                                       "12.5", "-0.25", "1e3", "+3",  "3-",  "--3",       "1 2",        "0x10"};
    for (const char* coordinate : coordinates) {
        SCOPED_TRACE(coordinate);
        // The number reader supplies the expected value. Where it answers nothing, both node
        // readers must refuse the text as well.
        const auto expected = quorvel::number_text::parseFiniteDouble(coordinate);
        const std::string text(coordinate);
        // The same text goes into both spellings: 7 becomes ("7",5,l) in format 3 and "7 5 LINE"
        // in format 2.
        const auto v3 = GSNode::fromPropertyList(quorvel::PropertyList::decode("(\"" + text + "\",5,l)"), 3);
        const auto v2 = GSNode::fromPropertyList(quorvel::PropertyList::decode("\"" + text + " 5 LINE\""), 2);
        for (const auto& node : {v3, v2}) {
            if (!expected) {
                EXPECT_FALSE(node);
                continue;
            }
            ASSERT_TRUE(node);
            EXPECT_EQ(node->position().x(), *expected);
            // Zero and minus zero compare equal, so a reader that drops the sign of -0 would pass
            // the line above; the sign bit tells them apart.
            EXPECT_EQ(std::signbit(node->position().x()), std::signbit(*expected));
        }
    }
}

TEST(FontModel, FormatTwoNodeTextsReadAsWritten) {
    // The usual texts take a shorter way than the rest: both must read what the text says.
    struct Case {
        const char* text;
        std::optional<QPointF> position; ///< Nothing when the text is not a node.
        int type = GSNode::line;
        int connection = GSNode::sharp;
        bool userData = false;
    };
    // A row names what differs from a sharp line without user data. SMOOTHLY is thus expected to
    // read as a sharp line, since the word is not SMOOTH, whereas LINES in place of the type
    // yields no node.
    const Case cases[] = {
        {"1 2 LINE", QPointF(1, 2)},
        {"-3 -0 CURVE SMOOTH", QPointF(-3, 0), GSNode::curve, GSNode::smooth},
        {"5 6 OFFCURVE", QPointF(5, 6), GSNode::offcurve},
        {"7 8 QCURVE SMOOTH", QPointF(7, 8), GSNode::qcurve, GSNode::smooth},
        {"1.5 2 LINE", QPointF(1.5, 2)},
        {"1234567890 2 LINE", QPointF(1234567890, 2)},
        {"1  2 LINE", QPointF(1, 2)},
        {" 1 2 LINE", QPointF(1, 2)},
        {"1 2 LINE ", QPointF(1, 2)},
        {"1 2 LINE SMOOTHLY", QPointF(1, 2)},
        {"1 2 LINE {name = a;}", QPointF(1, 2), GSNode::line, GSNode::sharp, true},
        {"1 2 CURVE SMOOTH {name = a;}", QPointF(1, 2), GSNode::curve, GSNode::smooth, true},
        {"1 2 LINES", std::nullopt},
        {"1 2 line", std::nullopt},
        {"1 2", std::nullopt},
        {"1 2 ", std::nullopt},
        {"1x 2 LINE", std::nullopt},
        {"- 2 LINE", std::nullopt},
        {"1 2 LINE SMOOTH {name = ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = quorvel::PropertyList::decode("\"" + std::string(c.text) + "\"");
        const auto node = GSNode::fromPropertyList(value, 2);
        if (!c.position) {
            EXPECT_FALSE(node);
            continue;
        }
        ASSERT_TRUE(node);
        EXPECT_EQ(node->position(), *c.position);
        EXPECT_EQ(node->type(), c.type);
        EXPECT_EQ(node->connection(), c.connection);
        EXPECT_EQ(node->userData().has_value(), c.userData);
        // Holds for the oddly spaced rows too: "1  2 LINE" has to come back with both spaces, not
        // in a tidied form.
        EXPECT_EQ(node->propertyList(), value) << "a read node keeps its text";
    }
}
