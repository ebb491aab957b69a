/*
 * Checks the line style worked out from an outline's style, the view's scale and a thickness, and
 * the shared hidden outline.
 */
#include "Quorvel/model/ComparisonTheme.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ComparisonTheme, StrokeStyles) {
    using Style = ComparisonTheme::Outline::Style;
    struct Case {
        Style style;
        double scale, thickness, width;
        std::vector<double> dash;
    };
    // The widths fit twice the thickness divided by the scale: a thickness of 3 at scale 4 gives
    // 1.5. Dash lengths shrink with the scale too, from {2, 1.5} at 1 to {1, 0.75} at 2, so the
    // pattern looks alike at each zoom.
    const std::vector<Case> cases = {
        {Style::solid, 1, 0.5, 1, {}},        {Style::dashed, 1, 0.5, 1, {2, 1.5}},
        {Style::dotted, 1, 0.5, 1, {1, 1.5}}, {Style::dashed, 2, 0.5, 0.5, {1, 0.75}},
        {Style::solid, 4, 3, 1.5, {}},
    };
    for (const auto& c : cases) {
        const auto stroke = strokeStyle(c.style, c.scale, c.thickness);
        EXPECT_DOUBLE_EQ(stroke.lineWidth, c.width);
        EXPECT_EQ(stroke.dash, c.dash);
        EXPECT_EQ(stroke.lineCap, StrokeStyle::LineCap::butt);
        EXPECT_EQ(stroke.lineJoin, StrokeStyle::LineJoin::miter);
        EXPECT_EQ(stroke.miterLimit, 10);
        EXPECT_EQ(stroke.dashPhase, 0);
    }
    const auto& hidden = ComparisonTheme::Outline::hidden();
    // The addresses are compared: each call must return the same shared object.
    EXPECT_EQ(&hidden, &ComparisonTheme::Outline::hidden());
    EXPECT_EQ(hidden.color.alpha(), 0);
    EXPECT_EQ(hidden.thickness, 0);
    EXPECT_EQ(hidden.style, Style::solid);
}

} // namespace
} // namespace quorvel
