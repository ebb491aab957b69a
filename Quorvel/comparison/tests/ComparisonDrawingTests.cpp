/*
 * Draws comparisons into images and reads single pixels to see which colour each area received.
 * The hand-made boxes give areas with known borders: a test prepares the pair of outlines, draws
 * it on a Canvas and samples points given in font units. The real glyphs have no such borders, so
 * there the expected colour is computed from the prepared paths themselves. The theme test draws
 * nothing and compares the colours and outlines chosen for each mode with the shared preferences.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Quorvel/comparison/ComparisonDrawing.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using testing::areasOnly;
using testing::blue;
using testing::clear;
using testing::green;
using testing::red;
using testing::white;

const QColor black(0, 0, 0);

// A null version layer stands for a version without the glyph; the glyph is then passed as null
// too instead of being read through the layer.
core::ComparisonInfo comparisonInfo(const std::shared_ptr<host::GSFont>& base,
                                    const std::shared_ptr<host::GSLayer>& layer,
                                    const std::shared_ptr<host::GSFont>& version,
                                    const std::shared_ptr<host::GSLayer>& versionLayer) {
    return testing::comparisonPair(base, layer, version, versionLayer ? versionLayer->glyph() : nullptr, versionLayer);
}

// Font units to pixels: scale s, baseline at y 500, origin at x 50.
struct Canvas {
    QImage image;
    QTransform toView;

    // The negative vertical scale turns the font's upward y into the image's downward y. At scale
    // 1 the font point (200, 200) falls on x 200 + 50 = 250 and y 500 - 200 = 300.
    Canvas(double scale, QSize size = {1000, 600})
        : image(size, QImage::Format_ARGB32), toView(scale, 0, 0, -scale, 50, 500) {
        image.fill(white);
    }
    // The mapped point is cut to whole pixels and must lie inside the image, as QImage gives an
    // invalid colour for any other position.
    QColor at(QPointF fontPoint) const {
        const QPointF p = toView.map(fontPoint);
        return image.pixelColor(int(p.x()), int(p.y()));
    }
    // m11 is the horizontal scale, the same number the edit view supplies as its zoom. The painter
    // ends with this method, so the image can be read right after it.
    void draw(const PreparedComparison& prepared, const ComparisonTheme& theme) {
        QPainter painter(&image);
        painter.setTransform(toView);
        drawComparisonSections(painter, prepared.base, prepared.comparison, theme, toView.m11());
    }
};

// The current glyph "a" covers x 100…500, the version's x 300…700, both y 0…400; samples at y 200.
class SectionDrawing : public ::testing::Test {
protected:
    // The two boxes of "a" overlap at x 300…500. The glyph "e" is empty in the current font and a
    // box in the version, for the case with nothing on the current side.
    std::shared_ptr<host::GSFont> base = testing::boxFont({{"a", {QRectF(100, 0, 400, 400)}}, {"e", {}}});
    std::shared_ptr<host::GSFont> version =
        testing::boxFont({{"a", {QRectF(300, 0, 400, 400)}}, {"e", {QRectF(300, 0, 400, 400)}}});

    // By default the outlines are compared by coordinates, so neither is moved. With
    // versionHasGlyph false the pair has no version layer at all.
    PreparedComparison prepared(const char* glyph,
                                LayerAlignment alignment = LayerAlignment::layout(LayoutAlignment::coordinates()),
                                bool versionHasGlyph = true) {
        const auto layer = testing::layerOf(*base, glyph);
        const auto info =
            comparisonInfo(base, layer, version, versionHasGlyph ? testing::layerOf(*version, glyph) : nullptr);
        return prepareComparison(info, *layer, alignment, LayoutDirection::leftToRightTopToBottom);
    }
};

TEST_F(SectionDrawing, EachAreaTakesItsColourAndTheShortcutsDrawTheSamePicture) {
    struct Case {
        std::string name;
        ComparisonTheme theme;
        QColor onlyBase, both, onlyVersion;
    };
    // areasOnly takes the added, deleted and unchanged colour in this order, while the expected
    // colours run from left to right across the picture. So red, blue, green in the theme are
    // expected as red, green, blue.
    const std::vector<Case> cases{
        {"distinct opaque colours", areasOnly(red, blue, green), red, green, blue},
        {"transparent added, deleted as unchanged", areasOnly(clear, blue, blue), white, blue, blue},
        {"opaque added as unchanged", areasOnly(red, blue, red), red, red, blue},
        {"transparent deleted", areasOnly(red, clear, green), red, green, white},
        {"all transparent", areasOnly(clear, clear, clear), white, white, white},
    };
    // Prepared once and drawn with each theme: the colours come in only at drawing.
    const auto comparison = prepared("a");
    ASSERT_TRUE(comparison.comparison);
    for (const auto& c : cases) {
        Canvas canvas(1);
        canvas.draw(comparison, c.theme);
        // The samples are x 200 in the current box alone, x 400 in both and x 600 in the version's
        // alone.
        EXPECT_EQ(canvas.at({200, 200}), c.onlyBase) << c.name;
        EXPECT_EQ(canvas.at({400, 200}), c.both) << c.name;
        EXPECT_EQ(canvas.at({600, 200}), c.onlyVersion) << c.name;
        // Two points outside both boxes: x 800 lies to the right of them and y 450 above their top
        // at 400.
        EXPECT_EQ(canvas.at({800, 200}), white) << c.name;
        EXPECT_EQ(canvas.at({400, 450}), white) << c.name;
    }
}

TEST_F(SectionDrawing, ATranslucentAddedColourStaysOutOfTheCommonArea) {
    Canvas canvas(1);
    // Alpha 128 over white leaves red at 255 and lowers green to 255 - 128 = 127. Were the added
    // fill to run on under or over the common area, x 400 would not be the pure unchanged colour
    // expected below.
    canvas.draw(prepared("a"), areasOnly(QColor(255, 0, 0, 128), blue, green));
    EXPECT_EQ(canvas.at({400, 200}), green);
    const QColor onlyBase = canvas.at({200, 200});
    EXPECT_EQ(onlyBase.red(), 255);
    EXPECT_NEAR(onlyBase.green(), 127, 1);
}

TEST_F(SectionDrawing, MissingOrEmptyOutlinesLeaveOneSideToDraw) {
    // The version lacks the glyph: the current outline is wholly added.
    {
        Canvas canvas(1);
        const auto missing = prepared("a", LayerAlignment::layout(LayoutAlignment::coordinates()), false);
        // With no comparison outline there is no common area either, so x 400 takes the added
        // colour although the version's box in the other tests covers it.
        EXPECT_FALSE(missing.comparison);
        canvas.draw(missing, areasOnly(red, blue, green));
        EXPECT_EQ(canvas.at({200, 200}), red);
        EXPECT_EQ(canvas.at({400, 200}), red);
        EXPECT_EQ(canvas.at({600, 200}), white);
    }
    // The current layer is empty: the version's outline is deleted, nothing moves.
    {
        Canvas canvas(1);
        // Leading edges are asked for, but an empty layer has no edge to align to. There is no
        // placement, the shift is zero and the version's box stays at x 300…700.
        const auto empty = prepared("e", LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::leading)));
        ASSERT_TRUE(empty.comparison);
        EXPECT_FALSE(empty.placement);
        EXPECT_EQ(empty.comparison->shift, QPointF());
        canvas.draw(empty, areasOnly(red, blue, green));
        EXPECT_EQ(canvas.at({200, 200}), white);
        EXPECT_EQ(canvas.at({400, 200}), blue);
        EXPECT_EQ(canvas.at({600, 200}), blue);
    }
}

TEST_F(SectionDrawing, AnAlignedVersionIsDrawnWhereThePlacementPutsIt) {
    // Leading edges together: the boxes coincide, so everything is unchanged. The added fill is clipped to the
    // outside of the moved version outline, not of the version outline where it was.
    const auto aligned = prepared("a", LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::leading)));
    ASSERT_TRUE(aligned.placement);
    // The current box starts at x 100 and the version's at 300, so the shift is 100 - 300 = -200
    // and both then cover x 100…500.
    EXPECT_EQ(aligned.comparison->shift, QPointF(-200, 0));
    Canvas canvas(1);
    canvas.draw(aligned, areasOnly(red, blue, green));
    // The sample that tells the clips apart: outside the version's old place at x 300…700 this
    // point would be added and red. At x 600 nothing is left once the box has moved.
    EXPECT_EQ(canvas.at({200, 200}), green);
    EXPECT_EQ(canvas.at({450, 200}), green);
    EXPECT_EQ(canvas.at({600, 200}), white);
}

TEST_F(SectionDrawing, OutlinesAreBandsInsideTheirOutlineOfConstantScreenWidth) {
    ComparisonTheme theme = areasOnly(red, blue, green);
    // The two bands differ in colour and width, so a mix-up of the sides shows in the samples.
    theme.baseOutline = {black, 3, ComparisonTheme::Outline::Style::solid};
    theme.compOutline = {QColor(255, 0, 255), 2, ComparisonTheme::Outline::Style::solid};
    for (double scale : {0.5, 1.0, 2.0}) {
        // At scale 2 the version's right edge lies at 700 × 2 + 50 = 1450 pixels, beyond the
        // default width of 1000.
        Canvas canvas(scale, {1800, 1200});
        canvas.draw(prepared("a"), theme);
        // The base's left edge (x 100) in pixels; its band reaches 3 pixels inwards and nothing outwards.
        const QPointF edge = canvas.toView.map(QPointF(100, 200));
        const int y = int(edge.y());
        // The offset is added before cutting to whole pixels. At scale 1 the edge is at 150, so
        // 0.5 and 2.5 read the pixels 150 and 152 inside the band, 4.5 reads 154 in the fill and
        // -1.5 reads 148 outside.
        const auto pixel = [&](double dx) { return canvas.image.pixelColor(int(edge.x() + dx), y); };
        EXPECT_EQ(pixel(0.5), black) << scale;
        EXPECT_EQ(pixel(2.5), black) << scale;
        EXPECT_EQ(pixel(4.5), red) << scale;
        EXPECT_EQ(pixel(-1.5), white) << scale;
        // The version's right edge (x 700): a band of 2 pixels inside it.
        const QPointF right = canvas.toView.map(QPointF(700, 200));
        // At scale 1 this edge is at 750 and the band covers the pixels 748 and 749. The samples
        // read 748 in the band, 746 in the fill and 751 outside.
        EXPECT_EQ(canvas.image.pixelColor(int(right.x() - 1.5), y), QColor(255, 0, 255)) << scale;
        EXPECT_EQ(canvas.image.pixelColor(int(right.x() - 3.5), y), blue) << scale;
        EXPECT_EQ(canvas.image.pixelColor(int(right.x() + 1.5), y), white) << scale;
    }
}

TEST(ComparisonTheme, ShiftSwapsTheSidesAndSpaceShowsOneSidePlain) {
    // Expectations are read from the same preferences as the themes, so the test does not depend
    // on particular stored colours.
    const auto& preferences = Preferences::shared();
    const ComparisonTheme plain = comparisonTheme(preferences, false, false);
    EXPECT_EQ(plain.addedSectionColor, preferences.addedSectionColor());
    EXPECT_EQ(plain.deletedSectionColor, preferences.deletedSectionColor());
    EXPECT_EQ(plain.baseOutline.style, preferences.baseOutlineStyle());
    EXPECT_EQ(plain.compOutline.style, preferences.compOutlineStyle());

    const ComparisonTheme swapped = comparisonTheme(preferences, true, false);
    EXPECT_EQ(swapped.addedSectionColor, preferences.deletedSectionColor());
    EXPECT_EQ(swapped.deletedSectionColor, preferences.addedSectionColor());
    // The unchanged area belongs to both sides, so swapping leaves its colour alone.
    EXPECT_EQ(swapped.unchangedSectionColor, preferences.unchangedSectionColor());
    EXPECT_EQ(swapped.baseOutline.color, preferences.compOutlineColor());
    EXPECT_EQ(swapped.baseOutline.style, preferences.compOutlineStyle());
    EXPECT_EQ(swapped.compOutline.color, preferences.baseOutlineColor());

    const QColor foreground = preferences.foregroundColor();
    // A side drawn plain consists of its own part and the common area, both in the foreground
    // colour. Without shift that is added plus unchanged, the current outline; with shift it is
    // deleted plus unchanged, the version's.
    for (bool shift : {false, true}) {
        const ComparisonTheme hand = comparisonTheme(preferences, shift, true);
        EXPECT_EQ(hand.addedSectionColor, shift ? QColor(Qt::transparent) : foreground);
        EXPECT_EQ(hand.deletedSectionColor, shift ? foreground : QColor(Qt::transparent));
        EXPECT_EQ(hand.unchangedSectionColor, foreground);
        EXPECT_EQ(hand.baseOutline.thickness, 0);
        EXPECT_EQ(hand.compOutline.thickness, 0);
    }
}

// Two masters of a real glyph: every pixel well inside or outside the outlines has the colour of its area.
TEST(SectionDrawingOnRealGlyphs, PixelsMatchTheAreasOfTheOutlines) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto font = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
    ASSERT_TRUE(font);
    for (const char* name : {"a", "A", "adieresis"}) {
        SCOPED_TRACE(name);
        const auto glyph = font->glyphForName(name);
        ASSERT_TRUE(glyph);
        const auto& layers = glyph->layers();
        // Front and back must be different layers, otherwise a glyph would be compared with itself
        // and only unchanged areas would appear.
        ASSERT_GE(layers.size(), 2u);
        // The boldest master against the lightest: both added and unchanged areas exist.
        const auto baseLayer = layers.back();
        const auto versionLayer = layers.front();
        // One font serves as both sides, since the two masters are layers of the same glyph.
        const auto info = comparisonInfo(font, baseLayer, font, versionLayer);
        const auto prepared =
            prepareComparison(info, *baseLayer, LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::center)),
                              LayoutDirection::leftToRightTopToBottom);
        ASSERT_TRUE(prepared.comparison);
        // Half scale turns 6 units into 3 pixels, and the default image then spans x -100…1900 and
        // y -200…1000 in font units.
        Canvas canvas(0.5);
        canvas.draw(prepared, areasOnly(red, blue, green));

        const QPainterPath& b = prepared.base;
        // The outline as already placed by the centre alignment. Testing against the version
        // layer's own path would check the areas in the wrong position.
        const QPainterPath& c = prepared.comparison->outline;
        std::map<std::string, int> counts;
        int mismatches = 0;
        // Widened by 20 units on each side so that the grid also takes samples outside both
        // outlines.
        const QRectF extent = b.boundingRect().united(c.boundingRect()).adjusted(-20, -20, 20, 20);
        for (double x = extent.left(); x < extent.right(); x += 7) {
            for (double y = extent.top(); y < extent.bottom(); y += 7) {
                // Skip samples within 6 units (3 pixels) of an edge.
                bool clearOfEdges = true;
                const bool inB = b.contains(QPointF(x, y));
                const bool inC = c.contains(QPointF(x, y));
                // If a neighbour 6 units away in one of four directions lies on the other side of
                // an outline, an edge runs between. Such a sample may hit a blended pixel or an
                // edge pixel shifted by rounding, so it is not judged.
                for (QPointF d : {QPointF(6, 0), QPointF(-6, 0), QPointF(0, 6), QPointF(0, -6)}) {
                    clearOfEdges =
                        clearOfEdges && b.contains(QPointF(x, y) + d) == inB && c.contains(QPointF(x, y) + d) == inC;
                }
                if (!clearOfEdges) {
                    continue;
                }
                // Read from left to right: in both is unchanged, in the base alone added, in the
                // version alone deleted, in neither the white background.
                const QColor expected = inB && inC ? green : inB ? red : inC ? blue : white;
                const std::string area = inB && inC ? "unchanged" : inB ? "added" : inC ? "deleted" : "outside";
                ++counts[area];
                // The count rises only on a mismatch, because && stops before it otherwise. The
                // first five are reported one by one; the rest show only in the total below.
                if (canvas.at({x, y}) != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << area << " sample at " << x << "," << y << " is "
                                  << canvas.at({x, y}).name().toStdString();
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // These counts keep the test from passing on too few judged samples. Added and deleted are
        // summed because a bolder master may cover the lighter one entirely, leaving no deleted
        // area; a missing name counts as zero.
        EXPECT_GT(counts["added"] + counts["deleted"], 0);
        EXPECT_GT(counts["unchanged"], 50);
        EXPECT_GT(counts["outside"], 50);
    }
}

} // namespace
} // namespace quorvel
