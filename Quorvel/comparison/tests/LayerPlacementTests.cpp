/*
 * Checks the geometry that places a comparison outline against a base outline, without a window or
 * a font. Small box and diamond paths go in, and the expected shifts can be worked out by hand
 * from their edges and chords. Plain anchors compare bounding boxes, while offsets look for
 * crossings with a line at the given height and return to the boxes when an outline is missed. The
 * preview tests use rectangles alone. In these coordinates y grows upwards, so vertical text
 * starts at the largest y.
 */
#include <gtest/gtest.h>

#include <QPainterPath>

#include "Quorvel/comparison/LayerPlacement.hpp"

namespace quorvel {
namespace {

QPainterPath box(double x0, double y0, double x1, double y1) {
    QPainterPath path;
    path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    return path;
}

// A diamond whose chord at height y is narrower the further y is from its middle height.
QPainterPath diamond(double cx, double cy, double r) {
    // At height y the chord reaches r - |y - cy| to either side of cx. For centre (700, 400), r
    // 200 and y 500 that is 100, so the chord runs from 600 to 800.
    QPainterPath path;
    path.moveTo(cx - r, cy);
    path.lineTo(cx, cy + r);
    path.lineTo(cx + r, cy);
    path.lineTo(cx, cy - r);
    // The closing edge is the lower left side. Without it a line such as x = 600 would find no
    // crossing on that side.
    path.closeSubpath();
    return path;
}

constexpr auto ltr = LayoutDirection::leftToRightTopToBottom;
constexpr auto rtl = LayoutDirection::rightToLeftTopToBottom;
constexpr auto ttb = LayoutDirection::topToBottomLeftToRight;

// Shifts come from floating-point arithmetic, so they are compared within 1e-6; the name tells
// which table row failed.
void expectNear(QPointF actual, QPointF expected, const std::string& name) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << name;
}

TEST(LayerPlacement, WritingDirectionsMapToLayoutDirections) {
    EXPECT_EQ(layoutDirectionFromWritingDirection(2), rtl);
    EXPECT_EQ(layoutDirectionFromWritingDirection(4), ttb);
    // Only 2 and 4 have a direction of their own. Values outside the range, such as -1 and 5, also
    // end up left to right.
    for (std::int64_t other : {0, 1, 3, -1, 5}) {
        EXPECT_EQ(layoutDirectionFromWritingDirection(other), ltr) << other;
    }
}

TEST(LayerPlacement, LayoutAlignmentsLineTheBoxesUpAtTheAnchorAlongTheWritingDirection) {
    // Base x 100…300, y 0…500; comparison x 150…400, y 50…700.
    const auto base = box(100, 0, 300, 500);
    // The shift moves the comparison: it is the base's anchor position minus the comparison's. At
    // the trailing edge that is 300 - 400 = -100, at the top 500 - 700 = -200. Along the other
    // axis nothing moves.
    const auto comparison = box(150, 50, 400, 700);
    struct Case {
        std::string name;
        LayoutAlignment alignment;
        LayoutDirection direction;
        QPointF shift;
    };
    const std::vector<Case> cases{
        {"coordinates", LayoutAlignment::coordinates(), ltr, {0, 0}},
        {"ltr leading: min x", LayoutAlignment::anchor(LayoutAnchor::leading), ltr, {-50, 0}},
        {"ltr center: mid x", LayoutAlignment::anchor(LayoutAnchor::center), ltr, {200 - 275, 0}},
        {"ltr trailing: max x", LayoutAlignment::anchor(LayoutAnchor::trailing), ltr, {-100, 0}},
        {"rtl leading: max x", LayoutAlignment::anchor(LayoutAnchor::leading), rtl, {-100, 0}},
        {"rtl trailing: min x", LayoutAlignment::anchor(LayoutAnchor::trailing), rtl, {-50, 0}},
        {"vertical leading: max y", LayoutAlignment::anchor(LayoutAnchor::leading), ttb, {0, -200}},
        {"vertical center: mid y", LayoutAlignment::anchor(LayoutAnchor::center), ttb, {0, 250 - 375}},
        {"vertical trailing: min y", LayoutAlignment::anchor(LayoutAnchor::trailing), ttb, {0, -50}},
    };
    for (const auto& c : cases) {
        expectNear(layoutShift(c.alignment, c.direction, base, comparison), c.shift, c.name);
        // The same rows run through layerPlacement, which must give the same shift for a layout
        // alignment and report no measurement, as there is no line to measure along.
        const auto placement = layerPlacement(LayerAlignment::layout(c.alignment), c.direction, base, comparison);
        expectNear(placement.shift, c.shift, c.name);
        EXPECT_FALSE(placement.measurement) << c.name;
    }
}

TEST(LayerPlacement, BoundsFollowTheCurvesNotTheirControlPoints) {
    // A bump whose control point lies far above the curve's top (y 300).
    QPainterPath bump;
    bump.moveTo(0, 0);
    // Both control points are at y 400, and the curve peaks at three quarters of that, y 300.
    bump.cubicTo(0, 400, 200, 400, 200, 0);
    bump.closeSubpath();
    // The box's top is also 300, so aligning the tops needs no shift. Bounds taken from the
    // control points would give 300 - 400 = -100 instead.
    const auto shift = layoutShift(LayoutAlignment::anchor(LayoutAnchor::leading), ttb, box(0, 0, 100, 300), bump);
    EXPECT_NEAR(shift.y(), 0, 0.5);
}

TEST(LayerPlacement, CrossingsAreTheNearestToTheSegmentStart) {
    const auto path = box(100, 0, 300, 500);
    // The segments start and end far outside the box, and their direction selects the side:
    // swapping the ends turns the crossing at x 100 into the one at x 300.
    expectNear(*outlineCrossing(path, {-1000, 250}, {1000, 250}), {100, 250}, "from the left");
    expectNear(*outlineCrossing(path, {1000, 250}, {-1000, 250}), {300, 250}, "from the right");
    expectNear(*outlineCrossing(path, {200, -1000}, {200, 1000}), {200, 0}, "from below");
    EXPECT_FALSE(outlineCrossing(path, {-1000, 600}, {1000, 600})) << "above the box";
    EXPECT_FALSE(outlineCrossing(QPainterPath(), {-1000, 250}, {1000, 250})) << "empty outline";
    // Two contours: the nearer contour wins whatever their order in the path.
    auto two = box(500, 0, 600, 500);
    // The nearer box is added last on purpose, so returning the first crossing met in path order
    // would give 500 instead of 100.
    two.addPath(box(100, 0, 200, 500));
    expectNear(*outlineCrossing(two, {-1000, 250}, {1000, 250}), {100, 250}, "second contour nearer");
}

TEST(LayerPlacement, OffsetAtLeadingOrTrailingAnchorMovesTheOutermostCrossingsTogether) {
    // Base diamond centred at (300, 500), comparison at (700, 400): their chords at y 500 differ.
    const auto base = diamond(300, 500, 200);
    const auto comparison = diamond(700, 400, 200);
    struct Case {
        std::string name;
        LayoutAnchor anchor;
        LayoutDirection direction;
        double offset;
        QPointF baseCrossing;
        QPointF comparisonCrossing;
    };
    const std::vector<Case> cases{
        // Comparison chord at y 500 runs x 600…800 (100 above its middle).
        {"ltr leading walks from the left", LayoutAnchor::leading, ltr, 500, {100, 500}, {600, 500}},
        {"ltr trailing walks from the right", LayoutAnchor::trailing, ltr, 500, {500, 500}, {800, 500}},
        {"rtl leading walks from the right", LayoutAnchor::leading, rtl, 500, {500, 500}, {800, 500}},
        // Vertical text: the line is x = 300; the base crosses at y 300…700, the comparison (x 500…900) misses.
    };
    for (const auto& c : cases) {
        const auto placement =
            layerPlacement(LayerAlignment::offset(c.offset, c.anchor), c.direction, base, comparison);
        // For left-to-right leading this is 100 - 600 = -500, for trailing 500 - 800 = -300. After
        // the shift both crossings coincide, so a single point, the base's, describes the
        // measurement.
        expectNear(placement.shift, c.baseCrossing - c.comparisonCrossing, c.name);
        ASSERT_TRUE(placement.measurement) << c.name;
        EXPECT_EQ(placement.measurement->kind, LayerPlacement::Measurement::Kind::crossing) << c.name;
        expectNear(placement.measurement->first, c.baseCrossing, c.name);
    }
    // Vertical text: the line x = 600 crosses the comparison (y 300…500 at x 600) but misses the base.
    const auto vertical = layerPlacement(LayerAlignment::offset(600, LayoutAnchor::trailing), ttb, base, comparison);
    // The base ends at x 500, so the line x = 600 passes it by. The trailing boxes are used
    // instead: the lowest points are y 300 and y 200, a shift of 100 upwards.
    EXPECT_FALSE(vertical.measurement);
    expectNear(vertical.shift, layoutShift(LayoutAlignment::anchor(LayoutAnchor::trailing), ttb, base, comparison),
               "vertical fallback");
}

TEST(LayerPlacement, OffsetWhoseLineMissesAnOutlineFallsBackToTheBoxes) {
    const auto base = box(100, 0, 300, 700);
    const auto comparison = box(150, 0, 400, 400); // does not reach y 500
    for (auto anchor : {LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing}) {
        // One missed outline is enough for the fallback: the base reaches y 500, but the
        // comparison stops at 400. The anchor still counts, giving -50, -75 and -100 for leading,
        // centre and trailing.
        const auto placement = layerPlacement(LayerAlignment::offset(500, anchor), ltr, base, comparison);
        EXPECT_FALSE(placement.measurement);
        expectNear(placement.shift, layoutShift(LayoutAlignment::anchor(anchor), ltr, base, comparison),
                   std::string(rawValue(anchor)));
    }
}

TEST(LayerPlacement, OffsetAtTheCentreAlignsTheChordMiddlesAndSpansTheOutermostCrossings) {
    // Base chord at y 500: x 100…500 (middle 300). Comparison chord: x 600…800 (middle 700).
    const auto base = diamond(300, 500, 200);
    const auto comparison = diamond(700, 400, 200);
    const auto placement = layerPlacement(LayerAlignment::offset(500, LayoutAnchor::center), ltr, base, comparison);
    expectNear(placement.shift, {-400, 0}, "shift");
    ASSERT_TRUE(placement.measurement);
    // A span has two ends, first and last, in the base's coordinates, whereas the crossing kind is
    // checked by its first point alone.
    EXPECT_EQ(placement.measurement->kind, LayerPlacement::Measurement::Kind::span);
    // After the shift the comparison chord runs 200…400, inside the base chord.
    expectNear(placement.measurement->first, {100, 500}, "first");
    expectNear(placement.measurement->last, {500, 500}, "last");

    // Equal chords: the comparison's crossings are taken.
    const auto same =
        layerPlacement(LayerAlignment::offset(500, LayoutAnchor::center), ltr, base, diamond(0, 500, 200));
    ASSERT_TRUE(same.measurement);
    // The second chord runs from -200 to 200, so its middle 0 moves to 300 and both chords cover
    // 100 to 500.
    expectNear(same.shift, {300, 0}, "equal chords shift");
    expectNear(same.measurement->first, {100, 500}, "equal first");
    expectNear(same.measurement->last, {500, 500}, "equal last");

    // A wider comparison chord spans beyond the base.
    const auto wide =
        layerPlacement(LayerAlignment::offset(500, LayoutAnchor::center), ltr, base, diamond(0, 500, 300));
    ASSERT_TRUE(wide.measurement);
    // A chord from -300 to 300 is shifted by 300 and covers 0 to 600, beyond the base's 100 to 500
    // at both ends.
    expectNear(wide.measurement->first, {0, 500}, "wide first");
    expectNear(wide.measurement->last, {600, 500}, "wide last");
}

TEST(LayerPlacement, PreviewCentresTheWiderOutlineAndPlacesTheNarrowerAtTheAnchor) {
    const QRectF rect(5, 3, 60, 20);
    const QRectF baseBounds(7, 0, 40, 10);
    const QRectF comparisonBounds(2, 0, 30, 10);
    struct Case {
        std::string name;
        LayoutAnchor anchor;
        LayoutDirection direction;
        // The comparison is 30 wide inside the base's 15 to 55. Its right edge lands at 45 when it
        // starts on the left, at 55 when it ends on the right, and at 50 in the centre; vertical
        // text gives the centred result for its leading anchor too.
        double comparisonRight; // where the comparison's right edge lands
    };
    // m = 10, the base spans 15…55; the narrower comparison (30) lies inside at its anchor.
    const std::vector<Case> cases{
        {"ltr trailing", LayoutAnchor::trailing, ltr, 55}, {"ltr leading", LayoutAnchor::leading, ltr, 45},
        {"ltr center", LayoutAnchor::center, ltr, 50},     {"rtl leading", LayoutAnchor::leading, rtl, 55},
        {"rtl trailing", LayoutAnchor::trailing, rtl, 45}, {"vertical leading", LayoutAnchor::leading, ttb, 50},
    };
    for (const auto& c : cases) {
        const auto p =
            previewPlacement(LayoutAlignment::anchor(c.anchor), c.direction, comparisonBounds, rect, baseBounds);
        // The margin is (60 - 40) / 2 = 10, so the base starts at 5 + 10 = 15. Its bounds begin at
        // 7, which makes the shift 8.
        EXPECT_DOUBLE_EQ(baseBounds.left() + p.base.x(), 15) << c.name;
        EXPECT_DOUBLE_EQ(baseBounds.right() + p.base.x(), 55) << c.name;
        EXPECT_DOUBLE_EQ(comparisonBounds.right() + p.comparison.x(), c.comparisonRight) << c.name;
        EXPECT_DOUBLE_EQ(p.base.y(), -3) << c.name;
        EXPECT_DOUBLE_EQ(p.comparison.y(), -3) << c.name;
    }
    // Equal widths start together whatever the anchor.
    for (auto anchor : {LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing}) {
        // The comparison is now 40 wide like the base, which leaves no room for the anchor to act:
        // both start at 15.
        const auto p = previewPlacement(LayoutAlignment::anchor(anchor), ltr, QRectF(-4, 0, 40, 10), rect, baseBounds);
        EXPECT_DOUBLE_EQ(baseBounds.left() + p.base.x(), 15);
        EXPECT_DOUBLE_EQ(-4 + p.comparison.x(), 15);
    }
    // Without a comparison the base is centred.
    const auto alone =
        previewPlacement(LayoutAlignment::anchor(LayoutAnchor::leading), ltr, std::nullopt, rect, baseBounds);
    EXPECT_DOUBLE_EQ(baseBounds.left() + alone.base.x(), 15);
    // With no comparison to place, its point is simply the rectangle's left edge and the shared
    // vertical shift of -3; the base is centred as before.
    EXPECT_EQ(alone.comparison, QPointF(5, -3));
}

} // namespace
} // namespace quorvel
