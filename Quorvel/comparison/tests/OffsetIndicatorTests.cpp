/*
 * Checks the indicator that marks a layer's offset alignment: a line at the offset, triangles at
 * the points where the outline crosses it, and a badge with the shift as a number. The first tests
 * call OffsetIndicator's static functions with placements made by hand and compare texts and
 * coordinates in font units. IndicatorCanvas then runs draw() onto an image and the tests read
 * pixels back, which ties the geometry to fixed sizes on screen. The last test takes its placement
 * from prepareComparison on real glyphs, so the geometry is also tried with measurements that were
 * not made by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "Quorvel/comparison/ComparisonDrawing.hpp"
#include "Quorvel/comparison/OffsetIndicator.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using Kind = LayerPlacement::Measurement::Kind;

// A crossing is one point, stored as both first and last, and gets one triangle. The shift is
// independent of it; badgeValue reads the shift alone.
LayerPlacement crossingAt(QPointF p, QPointF shift = {}) {
    return {shift, LayerPlacement::Measurement{Kind::crossing, p, p}};
}

// A span has two ends and gets a triangle at each. In the cases below first is the left or lower
// end and last the right or upper one.
LayerPlacement spanOf(QPointF first, QPointF last, QPointF shift = {}) {
    return {shift, LayerPlacement::Measurement{Kind::span, first, last}};
}

// Four conditions must hold together: tracking or quick look is on, the hand tool is off, the
// layer is active and the alignment is an offset. The refusing cases, apart from the one without a
// switch, turn both preview switches on, so the condition they name is the one thing left to
// refuse.
TEST(OffsetIndicator, ShowsOnlyForTheActiveLayersOffsetWhilePreviewedWithoutTheHand) {
    const auto offset = LayerAlignment::offset(500, LayoutAnchor::leading);
    const auto layout = LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::leading));
    struct Case {
        const char* name;
        OffsetIndicator::Switches switches;
        bool active;
        LayerAlignment alignment;
        bool shows;
    };
    const std::vector<Case> cases{
        {"tracking", {true, false, false}, true, offset, true},
        {"quick look", {false, true, false}, true, offset, true},
        {"neither switch", {false, false, false}, true, offset, false},
        {"inactive layer", {true, true, false}, false, offset, false},
        {"hand tool", {true, true, true}, true, offset, false},
        {"layout alignment", {true, true, false}, true, layout, false},
        {"no alignment", {true, true, false}, true, LayerAlignment::layout(LayoutAlignment::coordinates()), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OffsetIndicator::shows(c.switches, c.active, c.alignment), c.shows) << c.name;
    }
}

TEST(OffsetIndicator, BadgeTextHasOneDecimalAndASign) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        double value;
        QLocale locale;
        QString text;
    };
    const std::vector<Case> cases{
        {12, english, QStringLiteral("+12.0")},        {-3.26, english, QStringLiteral("\u22123.3")},
        {0, english, QStringLiteral("+0.0")},          {-0.04, english, QStringLiteral("+0.0")},
        {1234.5, english, QStringLiteral("+1,234.5")}, {-1234.5, german, QStringLiteral("\u22121.234,5")},
        {std::nan(""), english, QStringLiteral("#")},  {INFINITY, english, QStringLiteral("#")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OffsetIndicator::badgeText(c.value, c.locale), c.text) << c.value;
    }
    // The badge shows the shift along the writing direction.
    const auto placement = crossingAt({0, 0}, {7, -4});
    // Horizontal text takes the shift's x and vertical text its y. Neither is negated: right to
    // left still gives 7, a shift to the right and not a distance in reading order.
    EXPECT_EQ(OffsetIndicator::badgeValue(placement, LayoutDirection::leftToRightTopToBottom), 7);
    EXPECT_EQ(OffsetIndicator::badgeValue(placement, LayoutDirection::rightToLeftTopToBottom), 7);
    EXPECT_EQ(OffsetIndicator::badgeValue(placement, LayoutDirection::topToBottomLeftToRight), -4);
}

// Tabular digits: every digit takes the widest digit's advance, so the badge keeps its width and its digits stay
// in place while the number changes; each digit is drawn centred in its cell.
TEST(OffsetIndicator, TheBadgeSetsItsDigitsInCellsOfOneWidth) {
    const QFont font = OffsetIndicator::badgeFont();
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    const double plus = metrics.horizontalAdvance(QLatin1Char('+'));
    const double point = metrics.horizontalAdvance(QLatin1Char('.'));
    // A plus, a point and two digits make up each text, so one sum fits all four. In a font with a
    // narrow 1, plain advances would make "+1.1" fall short of it.
    for (const char* text : {"+1.1", "+8.8", "+0.4", "+7.1"}) {
        SCOPED_TRACE(text);
        EXPECT_DOUBLE_EQ(OffsetIndicator::badgeTextWidth(QString::fromLatin1(text), font), plus + point + 2 * widest);
    }
    // Drawn: the "1" of "+1.1" sits in the middle of its cell, where the "8" of "+8.8" sits.
    const auto inkCentre = [&](const char* text) {
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        OffsetIndicator::drawBadgeText(painter, QRectF(0, 0, 80, 30), QString::fromLatin1(text), font);
        painter.end();
        // The text is centred in the 80 pixel rectangle, so it starts half its width left of 40,
        // and the first digit's cell follows the plus. The loop stays within that cell, or the
        // point and the second digit would pull the centre to the right.
        const double left = 40 - OffsetIndicator::badgeTextWidth(QString::fromLatin1(text), font) / 2 + plus;
        double sum = 0;
        double count = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = int(left); x < int(left + widest); ++x) {
                const double ink = 255 - qGray(image.pixel(x, y));
                sum += ink * (x + 0.5);
                count += ink;
            }
        }
        return count > 0 ? sum / count : -1;
    };
    EXPECT_NEAR(inkCentre("+1.1"), inkCentre("+8.8"), 1.5);
}

// At scale 2 a screen point is half a font unit; a text of 20 × 10 points is 10 × 5 units.
TEST(OffsetIndicator, TrianglesPointAtTheCrossingsAndTheBadgeSitsBeyondThem) {
    constexpr double scale = 2;
    const QSizeF text(20, 10);
    const auto ltr = LayoutDirection::leftToRightTopToBottom;
    const auto rtl = LayoutDirection::rightToLeftTopToBottom;
    const auto ttb = LayoutDirection::topToBottomLeftToRight;
    struct Case {
        const char* name;
        LayerPlacement placement;
        LayoutAnchor anchor;
        LayoutDirection direction;
        std::vector<QPolygonF> triangles;
        QPointF textOrigin;
    };
    // Both points lie on the line at offset 500 that geometry() is given below: p on the
    // horizontal line y = 500, q on the vertical line x = 500.
    const QPointF p(100, 500);
    const QPointF q(500, 100);
    // At scale 2 a triangle is 6 units long and 6 wide at its base, so a tip at x 100 has its base
    // at 94, from y 497 to 503. In horizontal text the number keeps 14 units from the tip: 100 -
    // 14 - 10 = 76 on the left, 100 + 14 = 114 on the right. In vertical text the gap is 12: 100 -
    // 12 - 5 = 83 or 100 + 12 = 112. With two triangles the badge goes to the leading end, so
    // right to left moves it from 76 to 400 + 14 = 414.
    const std::vector<Case> cases{
        {"leading, left to right",
         crossingAt(p),
         LayoutAnchor::leading,
         ltr,
         {QPolygonF({p, {94, 497}, {94, 503}})},
         {100 - 10 - 14, 497.5}},
        {"trailing, left to right",
         crossingAt(p),
         LayoutAnchor::trailing,
         ltr,
         {QPolygonF({p, {106, 497}, {106, 503}})},
         {114, 497.5}},
        {"leading, right to left",
         crossingAt(p),
         LayoutAnchor::leading,
         rtl,
         {QPolygonF({p, {106, 497}, {106, 503}})},
         {114, 497.5}},
        {"trailing, top to bottom",
         crossingAt(q),
         LayoutAnchor::trailing,
         ttb,
         {QPolygonF({q, {497, 94}, {503, 94}})},
         {495, 100 - 12 - 5}},
        {"leading, top to bottom",
         crossingAt(q),
         LayoutAnchor::leading,
         ttb,
         {QPolygonF({q, {497, 106}, {503, 106}})},
         {495, 112}},
        {"centre, left to right",
         spanOf(p, {400, 500}),
         LayoutAnchor::center,
         ltr,
         {QPolygonF({p, {94, 497}, {94, 503}}), QPolygonF({{400, 500}, {406, 497}, {406, 503}})},
         {100 - 10 - 14, 497.5}},
        {"centre, right to left",
         spanOf(p, {400, 500}),
         LayoutAnchor::center,
         rtl,
         {QPolygonF({p, {94, 497}, {94, 503}}), QPolygonF({{400, 500}, {406, 497}, {406, 503}})},
         {414, 497.5}},
        {"centre, top to bottom",
         spanOf(q, {500, 400}),
         LayoutAnchor::center,
         ttb,
         {QPolygonF({q, {497, 94}, {503, 94}}), QPolygonF({{500, 400}, {497, 406}, {503, 406}})},
         {495, 412}},
    };
    for (const auto& c : cases) {
        const auto g = OffsetIndicator::geometry(c.placement, 500, c.anchor, c.direction, scale, text);
        EXPECT_EQ(g.triangles, c.triangles) << c.name;
        // The text is optional and must be there before it is read. Font units grow upwards, so
        // topLeft() is the corner with the smallest y, the lower left one in the view. The badge
        // adds 5 points at the sides and 3 above and below, which is 2.5 and 1.5 units here.
        ASSERT_TRUE(g.text) << c.name;
        EXPECT_EQ(g.text->topLeft(), c.textOrigin) << c.name;
        EXPECT_EQ(g.text->size(), QSizeF(10, 5)) << c.name;
        EXPECT_EQ(*g.badge, g.text->adjusted(-2.5, -1.5, 2.5, 1.5)) << c.name;
    }
}

TEST(OffsetIndicator, TheLineShowsAloneWithoutAMeasurementTheAnchorCanShow) {
    const auto ltr = LayoutDirection::leftToRightTopToBottom;
    // Fallen back to the bounding boxes: a line, nothing else.
    const auto fallback = OffsetIndicator::geometry({{3, 0}, std::nullopt}, 250, LayoutAnchor::leading, ltr, 4, {});
    // One screen pixel is 1 / 4 = 0.25 units at scale 4, centred on 250. The length of 200000
    // units does not depend on the scale: the vertical line below has the same at scale 1.
    EXPECT_EQ(fallback.line, QRectF(-100000, 250 - 0.125, 200000, 0.25));
    EXPECT_TRUE(fallback.triangles.empty());
    EXPECT_FALSE(fallback.badge);
    // Vertical text: a vertical line at x = offset.
    const auto vertical = OffsetIndicator::geometry({{}, std::nullopt}, 250, LayoutAnchor::leading,
                                                    LayoutDirection::topToBottomLeftToRight, 1, {});
    EXPECT_EQ(vertical.line, QRectF(249.5, -100000, 1, 200000));
    // A crossing for the centre anchor, or a span for a side, is not what the placement makes: no triangles.
    for (const auto& [placement, anchor] : {std::pair(crossingAt({1, 1}), LayoutAnchor::center),
                                            std::pair(spanOf({1, 1}, {2, 1}), LayoutAnchor::trailing)}) {
        // A side anchor wants a crossing, the centre anchor a span. With the wrong kind there is
        // no text even though a text size is given, so a caller has to test the optionals before
        // use.
        const auto g = OffsetIndicator::geometry(placement, 1, anchor, ltr, 1, {10, 10});
        EXPECT_TRUE(g.triangles.empty());
        EXPECT_FALSE(g.text);
    }
}

// Font units to pixels: scale s, baseline at y 300, origin at x 400.
struct IndicatorCanvas {
    // The canvas starts white, so darkness in it is ink of the indicator. The transform flips y,
    // as font units grow upwards and image rows downwards: at scale 2 the point (-50, 100) lands
    // on pixel (400 - 100, 300 - 200) = (300, 100).
    QImage image{QSize(800, 600), QImage::Format_ARGB32};
    QTransform toView;
    explicit IndicatorCanvas(double scale) : toView(scale, 0, 0, -scale, 400, 300) { image.fill(Qt::white); }
    // The defaults are an active layer with tracking on, so a test names the switches to turn the
    // indicator off. The scale handed over is m11 of the transform set on the painter; the two
    // must agree, or sizes meant in pixels would come out wrong. Black is for line, triangles and
    // badge, white for the number.
    void draw(const LayerPlacement& placement, const LayerAlignment& alignment, LayoutDirection direction,
              OffsetIndicator::Switches switches = {true, false, false}, bool active = true) {
        QPainter painter(&image);
        painter.setTransform(toView);
        OffsetIndicator::draw(painter, placement, alignment, direction, toView.m11(), active, switches,
                              {QColor(0, 0, 0), QColor(255, 255, 255)});
        EXPECT_EQ(painter.transform(), toView) << "the painter's state is kept";
    }
    QColor at(QPointF devicePoint) const { return image.pixelColor(devicePoint.toPoint()); }
    /// How much ink a column or row of pixels carries across the line, in pixels.
    double inkAcross(int x0, int y0, int dx, int dy, int count) const {
        // Black counts 1, white 0 and grey its share. A line one pixel thick that falls between
        // two rows counts 0.5 + 0.5 and still gives 1, where the colour of a single pixel would
        // depend on rounding.
        double ink = 0;
        for (int n = 0; n < count; ++n) {
            ink += (255 - image.pixelColor(x0 + n * dx, y0 + n * dy).red()) / 255.0;
        }
        return ink;
    }
};

TEST(OffsetIndicatorDrawing, KeepsItsScreenSizeAtEveryZoom) {
    const auto alignment = LayerAlignment::offset(100, LayoutAnchor::leading);
    const QSizeF textSize = [] {
        const QFontMetricsF metrics(OffsetIndicator::badgeFont());
        return QSizeF(metrics.horizontalAdvance(OffsetIndicator::badgeText(12)), metrics.height());
    }();
    // With at most 16 pixels of text the badge is at most 22 high, so the 40 rows scanned for it
    // below cover it in full.
    EXPECT_GE(textSize.height(), 11);
    EXPECT_LE(textSize.height(), 16);
    for (double scale : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(scale);
        IndicatorCanvas canvas(scale);
        const QPointF crossing(-50, 100);
        canvas.draw(crossingAt(crossing, {12, 0}), alignment, LayoutDirection::leftToRightTopToBottom);
        const QPointF tip = canvas.toView.map(crossing);
        // One pixel of line, far from the crossing on the right.
        EXPECT_NEAR(canvas.inkAcross(int(tip.x()) + 150, int(tip.y()) - 10, 0, 1, 20), 1.0, 0.05);
        // The triangle left of the tip: 12 pixels long, 12 high at its base.
        EXPECT_EQ(canvas.at(tip + QPointF(-9, 0)), QColor(0, 0, 0));
        // The triangle gains one pixel in height for each pixel of length, so this column, 10 to
        // 11 pixels from the tip, is about 10.5 high. At 4 pixels from the tip the half height is
        // 2, and a point 5 above the line must be background.
        EXPECT_NEAR(canvas.inkAcross(int(tip.x()) - 11, int(tip.y()) - 10, 0, 1, 20), 11, 1.0);
        EXPECT_EQ(canvas.at(tip + QPointF(-4, -5)), QColor(255, 255, 255));
        // The badge left of the triangle: text plus 6 pixels high, its right edge 23 pixels left of the tip.
        const double badgeRight = tip.x() - 23;
        // The text ends 5 pixels inside the badge's right edge and the padding above it is 3, so
        // this point is in the padding, clear of the digits. The next one, 1.5 outside, is 4 above
        // the line so that the line is not taken for the badge.
        EXPECT_EQ(canvas.at({badgeRight - 2.5, tip.y() - textSize.height() / 2 - 1}), QColor(0, 0, 0));
        EXPECT_EQ(canvas.at({badgeRight + 1.5, tip.y() - 4}), QColor(255, 255, 255));
        // The column runs through the side padding, where no digit interrupts the black, so its
        // ink is the badge's full height.
        EXPECT_NEAR(canvas.inkAcross(int(badgeRight) - 2, int(tip.y()) - 20, 0, 1, 40), textSize.height() + 6, 1.5);
        // Somewhere inside the badge the text shows in the foreground colour.
        int light = 0;
        // The scan keeps to the text's own rectangle, because the white around the badge would
        // count as light too.
        for (int x = int(badgeRight - textSize.width() - 5); x < int(badgeRight - 5); ++x) {
            for (int y = int(tip.y() - textSize.height() / 2); y < int(tip.y() + textSize.height() / 2); ++y) {
                light += canvas.image.pixelColor(x, y).red() > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 10);
    }
}

TEST(OffsetIndicatorDrawing, DrawsNothingUnlessItShows) {
    IndicatorCanvas canvas(1);
    // Kept from before the first draw. The three calls break one condition of shows() each: no
    // preview switch, an inactive layer, and a layout alignment under the default switches.
    const QImage blank = canvas.image;
    const auto placement = crossingAt({0, 100});
    canvas.draw(placement, LayerAlignment::offset(100, LayoutAnchor::leading), LayoutDirection::leftToRightTopToBottom,
                {false, false, false});
    canvas.draw(placement, LayerAlignment::offset(100, LayoutAnchor::leading), LayoutDirection::leftToRightTopToBottom,
                {true, true, false}, false);
    canvas.draw(placement, LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::leading)),
                LayoutDirection::leftToRightTopToBottom);
    EXPECT_EQ(canvas.image, blank);
}

TEST(OffsetIndicatorDrawing, VerticalTextHasAVerticalLineAndTheBadgeAboveTheTopmostCrossing) {
    IndicatorCanvas canvas(1);
    const QPointF crossing(80, 150);
    canvas.draw(crossingAt(crossing, {0, -20}), LayerAlignment::offset(80, LayoutAnchor::leading),
                LayoutDirection::topToBottomLeftToRight);
    const QPointF tip = canvas.toView.map(crossing);
    // This row lies 100 pixels below the tip, clear of triangle and badge, so the 20 pixels read
    // across hold the line alone.
    EXPECT_NEAR(canvas.inkAcross(int(tip.x()) - 10, int(tip.y()) + 100, 1, 0, 20), 1.0, 0.05);
    // Pointing down from above: the triangle is above the tip on screen, the badge above it.
    EXPECT_EQ(canvas.at(tip + QPointF(0, -9)), QColor(0, 0, 0));
    // In vertical text the badge starts 21 pixels from the tip and its number 24, so 22.5 falls in
    // between and no digit can lighten the pixel.
    EXPECT_EQ(canvas.at(tip + QPointF(0, -22.5)), QColor(0, 0, 0)) << "the badge's lower padding";
    EXPECT_EQ(canvas.at(tip + QPointF(-20, 9)), QColor(255, 255, 255));
}

// Two masters of real glyphs at a height through their stems: the placement finds crossings on the curves and the
// indicator points at them, on the side of the anchor.
TEST(OffsetIndicatorOnRealGlyphs, PointsAtTheCrossingsThePlacementFinds) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto font = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
    ASSERT_TRUE(font);
    for (const char* name : {"a", "h", "n"}) {
        const auto glyph = font->glyphForName(name);
        ASSERT_TRUE(glyph) << name;
        const auto& layers = glyph->layers();
        ASSERT_GE(layers.size(), 2u);
        // The last layer is the base, whose crossings are measured below, and the first is what it
        // is compared with.
        const auto info = testing::comparisonPair(font, layers.back(), font, layers.front()->glyph(), layers.front());
        for (LayoutAnchor anchor : {LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing}) {
            SCOPED_TRACE(std::string(name) + " " + std::string(rawValue(anchor)));
            const auto alignment = LayerAlignment::offset(250, anchor);
            const auto prepared =
                prepareComparison(info, *layers.back(), alignment, LayoutDirection::leftToRightTopToBottom);
            // Without a measurement geometry() gives the line alone, and the reference taken next
            // would have nothing to refer to.
            ASSERT_TRUE(prepared.placement && prepared.placement->measurement);
            const auto& measurement = *prepared.placement->measurement;
            const auto g = OffsetIndicator::geometry(*prepared.placement, 250, anchor,
                                                     LayoutDirection::leftToRightTopToBottom, 1, {30, 13});
            ASSERT_EQ(g.triangles.size(), anchor == LayoutAnchor::center ? 2u : 1u);
            // The triangle's first corner is the measured point itself, so the two are compared
            // exactly. The height is compared with a tolerance, as a crossing with a curve is
            // calculated.
            EXPECT_EQ(g.triangles.front().front(), measurement.first);
            EXPECT_NEAR(measurement.first.y(), 250, 0.01);
            ASSERT_TRUE(g.badge);
            if (anchor == LayoutAnchor::trailing) {
                // The base's own crossing, just inside its outline, with the badge beyond it.
                EXPECT_TRUE(prepared.base.contains(measurement.first + QPointF(-2, 0)));
                EXPECT_GT(g.badge->left(), measurement.first.x());
            } else {
                if (anchor == LayoutAnchor::leading) {
                    EXPECT_TRUE(prepared.base.contains(measurement.first + QPointF(2, 0)));
                }
                EXPECT_LT(g.badge->right(), measurement.first.x());
            }
        }
    }
}

} // namespace
} // namespace quorvel
