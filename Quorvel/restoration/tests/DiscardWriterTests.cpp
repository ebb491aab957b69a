/*
 * Checks that discarding changes puts base values back into an open font. A glyph text is opened
 * as a font, what the font writes out is diffed against a base text, and a handler table maps the
 * changed items to their writers. The tree is first staged as a whole and the items to discard are
 * then unstaged, because the staging state decides which side of a change a writer reads. Two
 * parameterized suites cover whole glyphs with undo and single nodes; plain tests cover path
 * matching, number reading, object lookup and a failing write.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Quorvel/core/GlyphsObjectDecodeError.hpp"
#include "Quorvel/restoration/DiscardWriter.hpp"
#include "Quorvel/restoration/tests/RestorationTesting.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSComponent.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
namespace {

using testing::fontText;
using testing::openFont;
using Index = PropertyList::Diff::PathComponent::Index;
using Path = DiscardWriter::Path;

// Only the m01 layer takes the given body; m02 stays at width 600, so two results differ just
// where the arguments do. Both arguments are pasted in unchanged and must be empty or complete
// entries ending in a semicolon and a newline. The extra text lands at glyph level before
// glyphname, the body inside the first layer before layerId.
std::string glyphText(const std::string& regularLayerBody, const std::string& extra = "") {
    return "{\n" + extra + "glyphname = a;\nlayers = (\n{\n" + regularLayerBody +
           "layerId = m01;\nwidth = 500;\n},\n{\nlayerId = m02;\nwidth = 600;\n}\n);\n}";
}

// Format 3 syntax: the path sits under shapes and its nodes are tuples. The text ends in a
// newline, so a case can append further layer entries directly, as the vertWidth cases do.
const std::string triangle = "shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(500,0,l),\n(250,700,l)\n);\n}\n);\n";

// The representation comes without enclosing braces, so they are added to make a text that
// PropertyList::decode accepts. The final newline counts as well: DiscardOneNode compares this
// result with its parameter text plus one newline.
std::string glyphFileText(const host::GSGlyph& glyph) {
    return "{\n" + glyph.representation() + "}\n";
}

// The base becomes the source side and the current text the target side. Swapping them would turn
// each discard around, since an unstaged item yields its source value and a staged one its target
// value.
std::shared_ptr<DiffItem> glyphTree(const std::string& base, const std::string& current) {
    PropertyList::Diff::Context context(ArrayDiffHandlers::glyph());
    auto diff = PropertyList::Diff::compute(
        Delta<PropertyList>::transition(PropertyList::decode(base), PropertyList::decode(current)), context);
    return DiffItem::create(diff);
}

/// Every changed item's nearest item (itself or an ancestor) that a handler of the table serves, in tree order.
std::vector<std::pair<std::shared_ptr<DiffItem>, DiscardWriter>> handleItems(const std::shared_ptr<DiffItem>& root,
                                                                             const DiscardWriterTable& table) {
    // A vector with a linear search keeps the items in tree order. The label checks and the
    // reversed discard loop both depend on that order.
    std::vector<std::pair<std::shared_ptr<DiffItem>, DiscardWriter>> found;
    for (auto item : root->changedTerminalItems(DeltaSide::target)) {
        // Climbs from the changed leaf towards the root. For a moved anchor, anchors/0/pos has no
        // handler, so the climb reaches anchors/0 and finds the anchor writer there. A leaf
        // without any served ancestor drops out silently; the tests notice that by checking labels
        // or counts.
        for (; item; item = item->parent()) {
            if (auto handler = table.match(item->path())) {
                // Several changed leaves can lead to the same item. It is compared by identity and
                // added once, so that its discard does not run twice.
                if (std::none_of(found.begin(), found.end(), [&](const auto& pair) { return pair.first == item; })) {
                    found.emplace_back(item, *handler);
                }
                // Without this the climb would go on and could also add an enclosing item, whose
                // discard would cover more than the change found.
                break;
            }
        }
    }
    return found;
}

struct DiscardCase {
    const char* name;
    std::string base;
    std::string current;
    // One entry for each item found by handleItems, in tree order and with repeats: three deleted
    // nodes need "node" three times.
    std::vector<std::string> labels;
    // Must agree with the syntax of both texts: 3 for shapes with tuple nodes, 2 for separate
    // components and paths with quoted nodes. As the last member it can be left out by format 3
    // cases.
    int formatVersion = 3;
};

class DiscardToBase : public ::testing::TestWithParam<DiscardCase> {};

// Discarding every change of a glyph writes the base glyph back into the open font, value for value, and one undo
// takes the font back to its current state.
TEST_P(DiscardToBase, writesTheBaseValuesIntoTheOpenFont) {
    const auto& param = GetParam();
    // Only the current glyph is opened; the base reaches the font through the discards alone. The
    // master ids are the ones that glyphText uses as layer ids.
    auto [font, undo] = openFont(fontText({{"m01", "Regular"}, {"m02", "Bold"}}, {param.current}, param.formatVersion));
    auto glyph = font->glyphForName("a");
    ASSERT_TRUE(glyph);
    const auto before = font->fileText();
    // The target side is what the font itself writes, not the parameter text, so the positions and
    // values in the diff are those of the objects the writers will look up.
    auto root = glyphTree(param.base, glyphFileText(*glyph));
    auto handles = handleItems(root, DiscardWriters::glyph());
    std::vector<std::string> labels;
    for (const auto& [item, handler] : handles) {
        labels.push_back(handler.label);
    }
    EXPECT_EQ(labels, param.labels);

    // Staged keeps the current value, unstaged goes back to the base. Staging the whole tree first
    // gives a known start, after which just the handled items are unstaged.
    root->updateStagingState(true);
    for (const auto& [item, handler] : handles) {
        item->updateStagingState(false);
    }
    // With a glyph location the item paths start inside the glyph, for example at "layers"; with a
    // font location they would start at "glyphs". Both sides of the diff have the same format
    // version, hence the identity.
    const DiscardWriter::Info info{DiffBaseLocation::glyph(Delta<std::string>::identity("a")),
                                   Delta<std::uint8_t>::identity(static_cast<std::uint8_t>(param.formatVersion)), font};
    // The group turns all discards of the case into one undo step. Without it, the single undo
    // below could take back only part of a case with several items, such as threeNodesDeleted.
    undo->beginUndoGrouping();
    // Later positions first, so that an inserted or removed node does not move the ones still to come.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        // An expectation rather than an assertion, so that a failed discard does not leave the
        // test before the undo group is closed.
        EXPECT_TRUE(it->second.discard(it->first, info)) << it->second.label;
    }
    undo->endUndoGrouping();
    // Compares parsed values, so the line layout of the hand-written base text does not matter.
    EXPECT_EQ(PropertyList::decode(glyphFileText(*font->glyphForName("a"))), PropertyList::decode(param.base));

    undo->undo();
    // The undo check is stricter than the one above: it compares the text of the whole font, which
    // also shows side effects outside the glyph.
    EXPECT_EQ(font->fileText(), before);
}

// The width case spells out its current glyph because glyphText fixes the m01 width at 500 and the
// case needs 520. In the cases with an added value the base has no such entry, so the discard must
// make it disappear from the written glyph: vertWidth 900 has to go, not fall to some number. The
// case names become test names and must therefore be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Changes, DiscardToBase,
    ::testing::Values(
        DiscardCase{"width",
                    glyphText(triangle),
                    "{\nglyphname = a;\nlayers = (\n{\n" + triangle +
                        "layerId = m01;\nwidth = 520;\n},\n{\nlayerId = m02;\nwidth = "
                        "600;\n}\n);\n}",
                    {"layer.width"}},
        DiscardCase{"vertWidth",
                    glyphText(triangle + "vertWidth = 800;\n"),
                    glyphText(triangle + "vertWidth = 900;\n"),
                    {"layer.vertWidth"}},
        DiscardCase{"vertMetricsAdded",
                    glyphText(triangle),
                    glyphText(triangle + "vertOrigin = 40;\nvertWidth = 900;\n"),
                    {"layer.vertOrigin", "layer.vertWidth"}},
        DiscardCase{
            "layerColor", glyphText("color = 3;\n" + triangle), glyphText("color = 7;\n" + triangle), {"layer.color"}},
        DiscardCase{
            "glyphColor", glyphText(triangle, "color = 4;\n"), glyphText(triangle, "color = 9;\n"), {"glyph.color"}},
        DiscardCase{"glyphColorAdded", glyphText(triangle), glyphText(triangle, "color = 2;\n"), {"glyph.color"}},
        DiscardCase{"nodeMoved",
                    glyphText(triangle),
                    glyphText("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(510,0,l),\n(250,700,l)\n);\n}\n);\n"),
                    {"node"}},
        DiscardCase{"nodeAdded",
                    glyphText(triangle),
                    glyphText("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(500,0,l),\n(400,300,l),\n(250,700,l)"
                              "\n);\n}\n);\n"),
                    {"node"}},
        DiscardCase{"nodeDeleted",
                    glyphText(triangle),
                    glyphText("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(250,700,l)\n);\n}\n);\n"),
                    {"node"}},
        // Three of five nodes deleted: each goes back right after the first, the last one first, in base order.
        DiscardCase{"threeNodesDeleted",
                    glyphText("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(100,0,l),\n(200,0,l),\n(300,0,l),"
                              "\n(250,700,l)\n);\n}\n);\n"),
                    glyphText("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(250,700,l)\n);\n}\n);\n"),
                    {"node", "node", "node"}},
        DiscardCase{"anchorMoved",
                    glyphText("anchors = (\n{\nname = top;\npos = (250,700);\n}\n);\n" + triangle),
                    glyphText("anchors = (\n{\nname = top;\npos = (260,720);\n}\n);\n" + triangle),
                    {"anchor"}},
        DiscardCase{"anchorAdded",
                    glyphText(triangle),
                    glyphText("anchors = (\n{\nname = top;\npos = (250,700);\n}\n);\n" + triangle),
                    {"anchor"}},
        DiscardCase{"anchorDeleted",
                    glyphText("anchors = (\n{\nname = top;\npos = (250,700);\n},\n{\nname = bottom;\npos = "
                              "(250,0);\n}\n);\n" +
                              triangle),
                    glyphText("anchors = (\n{\nname = top;\npos = (250,700);\n}\n);\n" + triangle),
                    {"anchor"}},
        // Anchors are written in array order: a deleted first anchor goes back first, not last.
        DiscardCase{"firstAnchorDeleted",
                    glyphText("anchors = (\n{\nname = bottom;\npos = (250,0);\n},\n{\nname = top;\npos = "
                              "(250,700);\n}\n);\n" +
                              triangle),
                    glyphText("anchors = (\n{\nname = top;\npos = (250,700);\n}\n);\n" + triangle),
                    {"anchor"}},
        DiscardCase{"componentAlignment",
                    glyphText("shapes = (\n{\nalignment = -1;\nref = b;\n}\n);\n"),
                    glyphText("shapes = (\n{\nalignment = 1;\nref = b;\n}\n);\n"),
                    {"shape.alignment"}},
        // Format 2 keeps components and paths apart; a path's nodes are texts.
        DiscardCase{"format2ComponentAlignment",
                    glyphText("components = (\n{\nalignment = -1;\nname = b;\n}\n);\n"),
                    glyphText("components = (\n{\nalignment = 1;\nname = b;\n}\n);\n"),
                    {"shape.alignment"},
                    2},
        DiscardCase{"format2NodesMovedAddedAndDeleted",
                    glyphText("paths = (\n{\nclosed = 1;\nnodes = (\n\"0 0 LINE\",\n\"100 0 LINE\",\n\"500 0 "
                              "LINE\",\n\"250 700 LINE\"\n);\n}\n);\n"),
                    glyphText("paths = (\n{\nclosed = 1;\nnodes = (\n\"0 0 LINE\",\n\"510 0 LINE\",\n\"400 300 "
                              "LINE\",\n\"250 700 LINE SMOOTH\"\n);\n}\n);\n"),
                    {"node", "node", "node"},
                    2},
        DiscardCase{"format2AnchorMoved",
                    glyphText("anchors = (\n{\nname = top;\nposition = \"{250, 700}\";\n}\n);\n"),
                    glyphText("anchors = (\n{\nname = top;\nposition = \"{260, 720}\";\n}\n);\n"),
                    {"anchor"},
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

struct OneNodeCase {
    const char* name;
    int formatVersion;
    std::string base;    ///< the glyph's nodes at HEAD
    std::string current; ///< with two nodes changed
    // Zero-based position in the current node list, that is, on the target side of the diff.
    std::size_t discarded;
    std::string expected; ///< the glyph file after discarding the change at that node position alone
};

class DiscardOneNode : public ::testing::TestWithParam<OneNodeCase> {};

// One node's change out of several goes back; every other byte of the glyph stays as the designer left it.
TEST_P(DiscardOneNode, changesThatNodeAlone) {
    const auto& param = GetParam();
    auto [font, undo] = openFont(fontText({{"m01", "Regular"}}, {param.current}, param.formatVersion));
    const auto glyph = font->glyphForName("a");
    ASSERT_TRUE(glyph);
    // The final check compares text, so the font must first reproduce its input byte for byte.
    // Otherwise a difference in formatting would look like an effect of the discard.
    ASSERT_EQ(glyphFileText(*glyph), param.current + "\n") << "the font writes the glyph as it was read";
    auto root = glyphTree(param.base, glyphFileText(*glyph));
    std::shared_ptr<DiffItem> item;
    std::optional<DiscardWriter> handler;
    for (const auto& [candidate, found] : handleItems(root, DiscardWriters::glyph())) {
        EXPECT_EQ(found.label, "node");
        const auto path = candidate->path();
        const auto& last = path.back();
        // A path component can be a key or an index, so the index is tested before use. Its target
        // position picks one of the two changed nodes.
        if (last.indexValue() && last.indexValue()->targetPosition() == std::int64_t(param.discarded)) {
            item = candidate;
            handler = found;
        }
    }
    // Stops here if no item has the wanted position, since both values are dereferenced below.
    ASSERT_TRUE(item && handler) << "a single node change is offered for discarding";

    root->updateStagingState(true);
    // The other changed node stays staged and must survive. In the format2 case position 1 goes
    // from 510 back to 500, while position 2 keeps "260 710 LINE SMOOTH".
    item->updateStagingState(false);
    const auto version = static_cast<std::uint8_t>(param.formatVersion);
    const DiscardWriter::Info info{DiffBaseLocation::glyph(Delta<std::string>::identity("a")),
                                   Delta<std::uint8_t>::identity(version), font};
    EXPECT_TRUE(handler->discard(item, info));
    EXPECT_EQ(glyphFileText(*font->glyphForName("a")), param.expected + "\n");
}

// The keys stand in the order in which the font writes them, as the byte comparison in
// DiscardOneNode requires. The nodes come without a trailing comma or newline, and the result has
// no final newline because the test adds it.
std::string format2Glyph(const std::string& nodes) {
    return "{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\npaths = (\n{\nclosed = 1;\nnodes = (\n" + nodes +
           "\n);\n}\n);\nwidth = 500;\n}\n);\n}";
}

// The format 3 counterpart differs only in the key, shapes instead of paths; the caller passes the
// nodes as tuples.
std::string format3Glyph(const std::string& nodes) {
    return "{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nclosed = 1;\nnodes = (\n" + nodes +
           "\n);\n}\n);\nwidth = 500;\n}\n);\n}";
}

// The two format 2 cases share base and current and discard different positions. Position 2
// changes in coordinates and in smoothness, and both must go back together: "260 710 LINE SMOOTH"
// becomes "250 700 LINE", while 510 stays at position 1.
INSTANTIATE_TEST_SUITE_P(
    Formats, DiscardOneNode,
    ::testing::Values(OneNodeCase{"format2", 2, format2Glyph("\"0 0 LINE\",\n\"500 0 LINE\",\n\"250 700 LINE\""),
                                  format2Glyph("\"0 0 LINE\",\n\"510 0 LINE\",\n\"260 710 LINE SMOOTH\""), 1,
                                  format2Glyph("\"0 0 LINE\",\n\"500 0 LINE\",\n\"260 710 LINE SMOOTH\"")},
                      OneNodeCase{"format2SmoothNode", 2,
                                  format2Glyph("\"0 0 LINE\",\n\"500 0 LINE\",\n\"250 700 LINE\""),
                                  format2Glyph("\"0 0 LINE\",\n\"510 0 LINE\",\n\"260 710 LINE SMOOTH\""), 2,
                                  format2Glyph("\"0 0 LINE\",\n\"510 0 LINE\",\n\"250 700 LINE\"")},
                      OneNodeCase{"format3", 3, format3Glyph("(0,0,l),\n(500,0,l),\n(250,700,l)"),
                                  format3Glyph("(0,0,l),\n(510,0,l),\n(260,710,ls)"), 1,
                                  format3Glyph("(0,0,l),\n(500,0,l),\n(260,710,ls)")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiscardWriterTables, mapPathsToHandlers) {
    // Mixes the index kinds on purpose: shared has a position on both sides, target only in the
    // current list, source only in the base. The handler is expected whichever kind occurs.
    const Path glyphPath{"layers", Index::shared(0, 1), "background", "shapes", Index::target(2),
                         "nodes",  Index::shared(4)};
    struct Row {
        const DiscardWriterTable* table;
        Path path;
        // Empty means that no handler may match.
        std::optional<std::string> label;
    };
    // A path must match as a whole. An anchor's pos gets no handler although the anchor has one,
    // which is why handleItems climbs. The glyph table accepts the layer paths below a layer and
    // below its background, but not below a background's background. The fontMaster row shows that
    // a final "color" alone is not enough.
    const std::vector<Row> rows{
        {&DiscardWriters::layer(), {"width"}, "layer.width"},
        {&DiscardWriters::layer(), {"anchors", Index::shared(0)}, "anchor"},
        {&DiscardWriters::layer(), {"anchors", Index::shared(0), "pos"}, std::nullopt},
        {&DiscardWriters::layer(), {"shapes", Index::source(1), "alignment"}, "shape.alignment"},
        {&DiscardWriters::layer(), {"components", Index::source(1), "alignment"}, "shape.alignment"},
        {&DiscardWriters::layer(), {"paths", Index::shared(0), "nodes", Index::shared(2)}, "node"},
        {&DiscardWriters::layer(), {"paths", Index::shared(0), "closed"}, std::nullopt},
        {&DiscardWriters::glyph(), {"color"}, "glyph.color"},
        {&DiscardWriters::glyph(), {"layers", Index::target(0), "color"}, "layer.color"},
        {&DiscardWriters::glyph(), glyphPath, "node"},
        {&DiscardWriters::glyph(), {"layers", Index::target(0), "background", "vertOrigin"}, "layer.vertOrigin"},
        {&DiscardWriters::glyph(), {"layers", Index::target(0), "background", "background", "width"}, std::nullopt},
        {&DiscardWriters::glyph(), {"layers"}, std::nullopt},
        {&DiscardWriters::font(),
         {"glyphs", Index::shared(3, 5), "layers", Index::shared(0), "vertWidth"},
         "layer.vertWidth"},
        {&DiscardWriters::font(), {"glyphs", Index::shared(3, 5), "color"}, "glyph.color"},
        {&DiscardWriters::font(), {"fontMaster", Index::shared(0), "color"}, std::nullopt},
    };
    for (const auto& row : rows) {
        auto handler = row.table->match(row.path);
        EXPECT_EQ(handler ? std::optional(handler->label) : std::nullopt, row.label);
        if (handler) {
            EXPECT_TRUE(handler->isUndoable);
        }
    }
    EXPECT_EQ(DiscardWriters::layer().match(Path{"width"})->debugDescription(), "DiscardWriter(\"layer.width\")");
}

// Makes a one-entry diff and returns its item in the wanted staging state. The quotes let empty
// texts and leading spaces through the decoder; the texts are not escaped, so they must not
// contain quotes or backslashes.
std::shared_ptr<DiffItem> stringItem(std::string source, std::string target, bool staged) {
    auto root = glyphTree("{\nv = \"" + source + "\";\n}", "{\nv = \"" + target + "\";\n}");
    auto item = root->asDictionary()->value("v")->source();
    item->updateStagingState(staged);
    return item;
}

TEST(DiscardWriterReaders, readTheStagedTextOrExplain) {
    struct Row {
        std::string text;
        std::optional<int> color;
        std::optional<int> byte;
    };
    // The rows sit on the limits of the two ranges, 0 to 255 for a color and -128 to 127 for a
    // byte: 128 is a color but no byte, -1 a byte but no color, 256 neither. A sign is accepted,
    // even in "-0", but an empty text, a lone sign, a leading space or trailing characters are
    // refused.
    const std::vector<Row> rows{
        {"12", 12, 12}, {"+7", 7, 7},  {"-0", 0, 0},   {"255", 255, std::nullopt}, {"256", {}, {}},  {"-1", {}, -1},
        {"", {}, {}},   {"-", {}, {}}, {" 5", {}, {}}, {"-128", {}, -128},         {"128", 128, {}}, {"1x", {}, {}},
    };
    for (const auto& row : rows) {
        // The base value is the source text while the item is unstaged.
        auto item = stringItem(row.text, "other", false);
        if (row.color) {
            EXPECT_EQ(std::get<std::uint8_t>(DiscardWriter::labelColor(item).value), *row.color) << row.text;
        } else {
            // Caught by hand because the kind and the message are checked too. The failure line is
            // reached only when nothing was thrown.
            try {
                (void)DiscardWriter::labelColor(item);
                ADD_FAILURE() << row.text;
            } catch (const DiscardWriter::Error& error) {
                EXPECT_EQ(error.kind(), DiscardWriter::Error::Kind::invalidSubjectValue);
                EXPECT_EQ(error.detail(), "cannot parse \"" + row.text + "\" as GSLabelColor");
            }
        }
        if (row.byte) {
            EXPECT_EQ(DiscardWriter::int8Value(item), *row.byte) << row.text;
        } else {
            EXPECT_THROW((void)DiscardWriter::int8Value(item), DiscardWriter::Error) << row.text;
        }
    }
    // This item is staged, so the target text is read and the "1" ignored; exponents are accepted,
    // -2.5e1 being -25.
    EXPECT_EQ(DiscardWriter::doubleValue(stringItem("1", "-2.5e1", true)), -25.0);
    EXPECT_THROW((void)DiscardWriter::doubleValue(stringItem(" 1", "x", false)), DiscardWriter::Error);
}

TEST(DiscardWriterLookups, findObjectsOfTheOpenFontByPath) {
    // Glyph b stands at position 0 and a at position 1, so a lookup with the wrong side's position
    // finds the wrong glyph or none.
    auto [font, undo] = openFont(
        fontText({{"m01", "Regular"}, {"m02", "Bold"}}, {"{\nglyphname = b;\nlayers = ();\n}", glyphText(triangle)}));
    const DiscardWriter::Info fontInfo{DiffBaseLocation::font(), Delta<std::uint8_t>::identity(3), font};
    // A source position belongs to the base list and says nothing about the open font, so nothing
    // is found although position 1 exists there.
    EXPECT_FALSE(fontInfo.glyph(Path{"glyphs", Index::source(1)}));
    // Source 0, target 1: the target position counts, giving a. Using the source position would
    // give b.
    auto glyph = fontInfo.glyph(Path{"glyphs", Index::shared(0, 1), "color"});
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->first->name(), "a");
    // The lookup also returns the rest of the path, with the part it has used up removed.
    EXPECT_EQ(glyph->second, (Path{"color"}));
    // Again the target position decides: layer 1 is m02, while a position 3 does not exist in this
    // glyph.
    auto layer = fontInfo.layer(Path{"glyphs", Index::target(1), "layers", Index::shared(3, 1), "width"});
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->first->layerId(), "m02");
    // Position 2 is one past the last of the two layers; the lookup comes back empty instead of
    // failing.
    EXPECT_FALSE(fontInfo.layer(Path{"glyphs", Index::target(1), "layers", Index::target(2), "width"}));
    EXPECT_FALSE(fontInfo.layer(Path{"glyphs", Index::target(1), "layers", Index::target(0), "background"}));
    // The shape at position 0 exists but is a path, so asking for a component finds nothing.
    EXPECT_FALSE(fontInfo.shape<host::GSComponent>(
        Path{"glyphs", Index::target(1), "layers", Index::target(0), "shapes", Index::target(0)}));

    // After a rename the open font knows only the target name; "old" is not in it.
    const DiscardWriter::Info renamed{DiffBaseLocation::glyph(Delta<std::string>::transition("old", "a")),
                                      Delta<std::uint8_t>::identity(3), font};
    EXPECT_TRUE(renamed.glyph(Path{}));
    // A glyph named a is in the font, yet the location has no target side, so the lookup must not
    // fall back to the source name.
    const DiscardWriter::Info deleted{DiffBaseLocation::glyph(Delta<std::string>::source("a")),
                                      Delta<std::uint8_t>::identity(3), font};
    EXPECT_FALSE(deleted.glyph(Path{}));
    const DiscardWriter::Info order{DiffBaseLocation::fontOrder(), Delta<std::uint8_t>::identity(3), font};
    EXPECT_FALSE(order.glyph(Path{"glyphs", Index::target(0)}));
}

TEST(DiscardWriterFailures, areLoggedAndLeaveTheFontAsItWas) {
    auto [font, undo] = openFont(fontText({{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = (\n{\nlayerId = "
                                                                 "m01;\nwidth = 500;\n}\n);\n}"}));
    const auto before = font->fileText();
    // The trees are written by hand instead of being taken from the font, so the diff can name an
    // anchor that the open layer lacks.
    auto root =
        glyphTree("{\nlayers = (\n{\nanchors = (\n{\nname = top;\npos = (1,2);\n}\n);\nlayerId = m01;\n}\n);\n}",
                  "{\nlayers = (\n{\nanchors = (\n{\nname = top;\npos = (3,4);\n}\n);\nlayerId = m01;\n}\n);\n}");
    const DiscardWriter::Info info{DiffBaseLocation::glyph(Delta<std::string>::identity("a")),
                                   Delta<std::uint8_t>::identity(3), font};
    auto handles = handleItems(root, DiscardWriters::glyph());
    // Both coordinates changed, but they belong to one anchor and give one handle. An assertion,
    // because the first element is used next.
    ASSERT_EQ(handles.size(), 1u);
    // The open font's layer has no anchor "top" to write the base position into.
    EXPECT_FALSE(handles[0].second.discard(handles[0].first, info));
    try {
        // Calling the copy step directly shows the cause as an exception, whereas discard reports
        // the failure by returning false.
        DiscardWriter::copyAnchor("top", *font->glyphForName("a")->layers()[0], host::GSAnchor("top", {1, 2}));
        ADD_FAILURE();
    } catch (const DiscardWriter::Error& error) {
        EXPECT_EQ(error.kind(), DiscardWriter::Error::Kind::missingTargetValue);
    }
    // Covers both attempts: neither may have added the missing anchor or changed anything else in
    // the font.
    EXPECT_EQ(font->fileText(), before);
}

} // namespace
} // namespace quorvel
