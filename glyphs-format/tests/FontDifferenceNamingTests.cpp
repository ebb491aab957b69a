// The handlers and the display-name tables together on real fonts: a font against a copy with one glyph's layer
// changed, every item on the way to the change named as the diff view would show it.

#include <gtest/gtest.h>

#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "glyphs-format/DisplayNameTransformers.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using Diff = PropertyList::Diff;
using Name = PropertyListDiffPathComponentDisplayName;

// The three names from the outermost changed item inwards, each as it stands after the
// transformers have run.
struct Named {
    Name glyph;
    Name layer;
    Name width;
};

/// Changes the first layer's width of the glyph `glyphName`, diffs and names the changed glyph, layer and width.
Named namesAlongChange(const PropertyList& font, std::string_view glyphName, const DiffUserInfo& info) {
    // The edit goes into a copy because `font` must stay unchanged as the old side of the
    // comparison.
    auto changed = font;
    auto& glyphs = *changed.findMutable("glyphs");
    for (std::size_t i = 0; i < glyphs.count(); ++i) {
        if (glyphs.at(static_cast<std::ptrdiff_t>(i))->stringAt("glyphname") == glyphName) {
            // The new width has to differ from the one in the font; if it were already 1, nothing
            // would change and the search below would throw. Only layer 0 is touched, so the path
            // to the change does not branch for a glyph name that occurs once.
            glyphs.elementMutable(i)->findMutable("layers")->elementMutable(0)->set("width", PropertyList::integer(1));
        }
    }
    const Diff::Context context(ArrayDiffHandlers::font());
    auto difference = Diff::compute(Delta<PropertyList>::transition(font, changed), context);
    // Finds the first changed element in the list under `key`. The result refers into the parent's
    // diff, so `difference` must outlive the glyph, layer and width taken from it. The parent has
    // to be an update that contains `key`, since neither step is checked.
    auto changedChild = [](const Diff& parent, std::string_view key) -> const Diff::UpdateElement& {
        for (const auto& element : parent.asUpdate()->find(key)->diff.asUpdate()->elements()) {
            if (element.diff.isChange()) {
                return element;
            }
        }
        throw std::logic_error("no change");
    };
    // The transformer is chosen by the element's path, and the proposed name stands where none
    // matches.
    auto nameOf = [&info](const Diff::UpdateElement& element, const Name& proposed) {
        auto transformer = DisplayNameTransformers::font().match(element.path);
        return transformer ? (*transformer)(asDifference(element.diff), proposed, info) : proposed;
    };
    const auto& glyph = changedChild(difference, "glyphs");
    const auto& layer = changedChild(glyph.diff, "layers");
    const auto* width = layer.diff.asUpdate()->find("width");
    // List elements are proposed by their index and the width by its raw key, so a result such as
    // "Width" instead of "width" shows that a transformer was at work. The last path component of
    // glyph and layer must be an index for the dereference to hold.
    return {nameOf(glyph, Name::index(*glyph.path.back().indexValue())),
            nameOf(layer, Name::index(*layer.path.back().indexValue())),
            nameOf(*width, Name::string("width", Name::FontStyle::standard))};
}

TEST(FontDifferenceNamingTest, FormatThreeFont) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto font = PropertyList::decode(testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs"));
    DiffUserInfo info;
    info.setDisplayKeyNames(DisplayKeyNames::shared());
    info.setDisplayMetricNames(DisplayMetricNames::shared());
    // Both sides get the same summary, as changing a glyph's width leaves the font's axes, metrics
    // and masters alone.
    info.setFontInfoSummary(Delta<FontInfoSummary>::transition(FontInfoSummary(font), FontInfoSummary(font)));
    auto named = namesAlongChange(font, "A", info);
    EXPECT_EQ(named.glyph, Name::glyph("A", U'A', std::nullopt));
    EXPECT_EQ(named.layer, Name::layer("Bold", std::nullopt, true));
    EXPECT_EQ(named.width, Name::string("Width", Name::FontStyle::standard));
}

TEST(FontDifferenceNamingTest, FormatTwoFontReadsHexadecimalCodePoints) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto font = PropertyList::decode(testing::readFile(fonts / "GlyphsUnitTestSans.glyphs"));
    // A format 2 file has no ".formatVersion", hence no summary: "0041" is still the letter A, not U+0029.
    auto named = namesAlongChange(font, "A", DiffUserInfo());
    EXPECT_EQ(named.glyph, Name::glyph("A", U'A', std::nullopt));
    ASSERT_TRUE(named.layer.asString()); // without a summary, by the layer's name or id
    // No display key names were set in this info, yet the key still comes out as "Width".
    EXPECT_EQ(named.width, Name::string("Width", Name::FontStyle::standard));
    auto withSummary = DiffUserInfo();
    // A bare version 2, with axes, metrics and masters all unset, is enough to select hexadecimal.
    // The expected letter is U+00C4, whose C is not a decimal digit.
    withSummary.setFontInfoSummary(
        Delta<FontInfoSummary>::target(FontInfoSummary(2, std::nullopt, std::nullopt, FontInfoSummary::Masters())));
    EXPECT_EQ(namesAlongChange(font, "Adieresis", withSummary).glyph, Name::glyph("Adieresis", U'Ä', std::nullopt));
}

TEST(FontDifferenceNamingTest, FormatTwoFontSummaryNamesMasters) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto font = PropertyList::decode(testing::readFile(fonts / "GlyphsUnitTestSans.glyphs"));
    DiffUserInfo info;
    // Unlike the test above, the summary is read from the font itself and so includes its masters,
    // which lets the layer be named after one.
    info.setFontInfoSummary(Delta<FontInfoSummary>::transition(FontInfoSummary(font), FontInfoSummary(font)));
    auto named = namesAlongChange(font, "A", info);
    EXPECT_EQ(named.glyph, Name::glyph("A", U'A', std::nullopt));
    EXPECT_EQ(named.layer, Name::layer("Bold", std::nullopt, true)) << "the master's name, read from format 2";
}

TEST(FontDifferenceNamingTest, PackageGlyphFilesTakeTheFormatFromTheFontInfo) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto package = fonts / "GlyphsUnitTestSans3.glyphspackage";
    // The format version is read from the package's font info, separately from the glyph file
    // decoded below.
    const FontInfoSummary summary(PropertyList::decode(testing::readFile(package / "fontinfo.plist")));
    EXPECT_EQ(summary.formatVersion(), 3);
    const auto glyph = PropertyList::decode(testing::readFile(package / "glyphs" / "A_.glyph"));
    ASSERT_EQ(glyph.stringAt("unicode"), "65") << "a single code point, written as a decimal number";
    DiffUserInfo info;
    // Only the new side is given, to go with a glyph that is added and has no old side.
    info.setFontInfoSummary(Delta<FontInfoSummary>::target(summary));
    // No surrounding font is diffed here, so the path a glyph would have in one is written out by
    // hand for the match.
    const auto transformer = DisplayNameTransformers::font().match({"glyphs", Diff::PathComponent::Index::shared(0)});
    ASSERT_TRUE(transformer);
    const Name proposed = Name::index(Diff::PathComponent::Index::shared(0));
    // Decimal 65 is U+0041, the letter A; read as hexadecimal it would be U+0065, a small e.
    EXPECT_EQ((*transformer)(asDifference(Diff::added(glyph)), proposed, info), Name::glyph("A", U'A', std::nullopt));
}

} // namespace
} // namespace quorvel
