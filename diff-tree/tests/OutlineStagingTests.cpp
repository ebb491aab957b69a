// Staging single nodes of an edited outline, in both file formats: the font's array handlers match the path and
// its nodes, so one node's change is one choice and the rest of the path stays as it was.

#include <gtest/gtest.h>

#include "diff-tree/tests/TreeTesting.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"

namespace quorvel::testing {
namespace {

// Source and target serve as input and also as expected output, compared character by character,
// so they must be spelled exactly as the writer lays out text.
struct OutlineCase {
    const char* name;
    std::string source;
    std::string target;
    /// The text the staged version has after staging only the change of the second node.
    std::string stagedSecondNode;
    Path pathToNodes;
};

// The body is pasted straight before the width line, so it must end with a line break. The wrapper
// has one glyph with one layer, which puts both at index 0.
std::string glyphFont(std::string_view layerBody) {
    return "{\nglyphs = (\n{\nglyphname = A;\nlayers = (\n{\nlayerId = m;\n" + std::string(layerBody) +
           "width = 500;\n}\n);\n}\n);\n}";
}

class OutlineStaging : public ::testing::TestWithParam<OutlineCase> {};

TEST_P(OutlineStaging, stagesOneNodeOfAnEditedPath) {
    const auto& c = GetParam();
    const PropertyList::Diff::Context handlers(ArrayDiffHandlers::font());
    const auto diff = PropertyList::Diff::compute(
        Delta<PropertyList>::transition(PropertyList::decode(c.source), PropertyList::decode(c.target)), handlers);
    auto root = DiffItem::create(diff);

    auto nodes = at(root, c.pathToNodes);
    ASSERT_TRUE(nodes) << "the path is matched with its old version, not deleted and added";
    ASSERT_EQ(nodes->status(), Status::modified);
    const auto changed = nodes->changedChildItems().toVector();
    // The first node is equal on both sides and is left out, so changed[0] is the second node and
    // changed[1] the third.
    ASSERT_EQ(changed.size(), 2u) << "each moved node is one change";
    for (const auto& node : changed) {
        EXPECT_EQ(node->status(), Status::modified);
    }

    // The second node goes from 100 0 to 110 0 in the staged text, while the third keeps its old
    // 100 100 instead of 100 120. One of two changes is staged, so the nodes item is mixed.
    changed[0]->updateStagingState(true);
    EXPECT_EQ(root->openStepPropertyList(Rep::staged), c.stagedSecondNode);
    EXPECT_EQ(nodes->stagingState(), DiffItem::StagingState::mixed);
    // With both nodes staged the two texts swap roles: staged has reached the target, and
    // unstaged, which is the target with the staged changes taken back, equals the source.
    changed[1]->updateStagingState(true);
    EXPECT_EQ(root->openStepPropertyList(Rep::staged), c.target);
    EXPECT_EQ(root->openStepPropertyList(Rep::unstaged), c.source);
}

// This is index 0 on both sides, not a wildcard. It fits because glyphs, layers and paths or
// shapes hold a single element each.
const auto any = Index::shared(0);

// The two cases make the same edit on different node kinds: format2 writes a node as one string,
// format3 as an array of its own, so a changed node is a leaf in one and a container in the other.
INSTANTIATE_TEST_SUITE_P(
    Formats, OutlineStaging,
    ::testing::Values(
        OutlineCase{"format2",
                    glyphFont("paths = (\n{\nclosed = 1;\nnodes = (\n\"0 0 LINE\",\n\"100 0 LINE\",\n\"100 100 LINE "
                              "SMOOTH\"\n);\n}\n);\n"),
                    glyphFont("paths = (\n{\nclosed = 1;\nnodes = (\n\"0 0 LINE\",\n\"110 0 LINE\",\n\"100 120 LINE "
                              "SMOOTH\"\n);\n}\n);\n"),
                    glyphFont("paths = (\n{\nclosed = 1;\nnodes = (\n\"0 0 LINE\",\n\"110 0 LINE\",\n\"100 100 LINE "
                              "SMOOTH\"\n);\n}\n);\n"),
                    {key("glyphs"), any, key("layers"), any, key("paths"), any, key("nodes")}},
        OutlineCase{"format3",
                    glyphFont("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(100,0,l),\n(100,100,ls)\n);\n}\n);\n"),
                    glyphFont("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(110,0,l),\n(100,120,ls)\n);\n}\n);\n"),
                    glyphFont("shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(110,0,l),\n(100,100,ls)\n);\n}\n);\n"),
                    {key("glyphs"), any, key("layers"), any, key("shapes"), any, key("nodes")}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorvel::testing
