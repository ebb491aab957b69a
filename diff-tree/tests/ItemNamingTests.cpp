// Diff items read as differences: the display-name tables name the rows of a real font's tree (glyph, layer and
// master names) from the items themselves, in both file formats.

#include <gtest/gtest.h>

#include "diff-tree/tests/TreeTesting.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "glyphs-format/DisplayNameTransformers.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel::testing {
namespace {

using Name = PropertyListDiffPathComponentDisplayName;

/// The name the font table gives an item, proposed as its own display name.
Name nameOf(const std::shared_ptr<DiffItem>& item, const DiffUserInfo& info) {
    // The item must lie below the root: the root's path is empty, and back() needs at least one
    // component.
    const auto path = item->path();
    const auto& last = path.back();
    const Name proposed = last.isKey() ? Name::string(last.keyValue()->str(), Name::FontStyle::standard)
                                       : Name::index(*last.indexValue());
    // The table is looked up by the whole path, not the last component alone. Where no entry
    // matches, the result is null and the proposed key or index stands, as in a row without a
    // special name.
    const auto transformer = DisplayNameTransformers::font().match(path);
    return transformer ? (*transformer)(asDifference(item), proposed, info) : proposed;
}

// More than one changed child fails the expectation but still returns the first; an empty list
// returns null, so each caller asserts the result before using it. EXPECT is used because ASSERT
// cannot return from a function with a value.
std::shared_ptr<DiffItem> onlyChangedChild(const std::shared_ptr<DiffItem>& item) {
    const auto children = item->changedChildItems().toVector();
    EXPECT_EQ(children.size(), 1u) << item->description();
    return children.empty() ? nullptr : children.front();
}

// The kerning key does double duty: it finds the kerning dictionary in the file and, at the end,
// picks the name of the test case.
struct NamingCase {
    const char* file;
    const char* kerningKey;
    Name layer;
};

class ItemNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(ItemNaming, namesGlyphLayerAndMasterRowsOfARealTree) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto source = PropertyList::decode(readFile(fonts / GetParam().file));
    // Both sides start equal and the target then gets its edits, so whatever the tree shows as
    // changed comes from the lines below.
    auto target = source;
    auto& glyphs = *target.findMutable("glyphs");
    for (std::size_t i = 0; i < glyphs.count(); ++i) {
        if (glyphs.at(static_cast<std::ptrdiff_t>(i))->stringAt("glyphname") == "A") {
            // Only the first layer's width is touched. The value 1 has to differ from the
            // fixture's own width, or there would be no changed row; the last expectation of the
            // test checks this.
            glyphs.elementMutable(i)->findMutable("layers")->elementMutable(0)->set("width", PropertyList::integer(1));
        }
    }
    // The new entry goes below the first master in the kerning dictionary, which must not be
    // empty. That master becomes the dictionary's only changed child, and its key is kept to look
    // up the expected name.
    auto& kerning = *target.findMutable(GetParam().kerningKey);
    const std::string master(kerning.entries()[0].key.text());
    kerning.findMutable(master)->set("qvLeft", PropertyList::dictionary({{"qvRight", PropertyList::integer(-5)}}));

    DiffUserInfo info;
    info.setFontInfoSummary(Delta<FontInfoSummary>::transition(FontInfoSummary(source), FontInfoSummary(target)));
    const PropertyList::Diff::Context handlers(ArrayDiffHandlers::font());
    auto root =
        DiffItem::create(PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target), handlers));

    auto glyphsItem = at(root, {key("glyphs")});
    ASSERT_TRUE(glyphsItem);
    auto glyph = onlyChangedChild(glyphsItem);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(nameOf(glyph, info), Name::glyph("A", U'A', std::nullopt));
    auto layers = at(glyph, {key("layers")});
    ASSERT_TRUE(layers);
    auto layer = onlyChangedChild(layers);
    ASSERT_TRUE(layer);
    EXPECT_EQ(nameOf(layer, info), GetParam().layer);

    auto kerningItem = at(root, {key(GetParam().kerningKey)});
    ASSERT_TRUE(kerningItem);
    auto masterItem = onlyChangedChild(kerningItem);
    ASSERT_TRUE(masterItem);
    // The expected name is looked up in a summary of the source font under the kerning key itself,
    // so the test holds no master name of its own.
    const FontInfoSummary sourceSummary(source);
    const auto* summaryMaster = sourceSummary.masters()->find(master);
    ASSERT_TRUE(summaryMaster);
    EXPECT_EQ(nameOf(masterItem, info), Name::string(summaryMaster->name, Name::FontStyle::emphasized));

    // resolve() reads the tree at either side like the difference itself.
    const auto width = resolve(asDifference(layer), DeltaSide::target)->dictionaryValue()->find(ByteString("width"));
    ASSERT_TRUE(width);
    EXPECT_EQ(width->stringValue(), ByteString("1"));
    const auto oldWidth = resolve(asDifference(layer), DeltaSide::source)->dictionaryValue()->find(ByteString("width"));
    ASSERT_TRUE(oldWidth);
    EXPECT_NE(oldWidth->stringValue(), ByteString("1"));
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, ItemNaming,
    ::testing::Values(NamingCase{"GlyphsUnitTestSans3.glyphs", "kerningLTR", Name::layer("Bold", std::nullopt, true)},
                      NamingCase{"GlyphsUnitTestSans.glyphs", "kerning", Name::layer("Bold", std::nullopt, true)}),
    [](const auto& info) {
        // The key is turned into a std::string first, since comparing two const char pointers
        // would compare addresses, not text.
        return std::string(info.param.kerningKey) == "kerning" ? std::string("FormatTwo") : std::string("FormatThree");
    });

} // namespace
} // namespace quorvel::testing
