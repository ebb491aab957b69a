/*
 * Supplies the invisible outline and computes stroke widths and dash patterns for a zoom scale.
 */
#include "Quorvel/model/ComparisonTheme.hpp"

namespace quorvel {

const ComparisonTheme::Outline& ComparisonTheme::Outline::hidden() {
    static const Outline outline{QColor(Qt::transparent), 0.0, Style::solid};
    return outline;
}

StrokeStyle strokeStyle(ComparisonTheme::Outline::Style style, double scale, double thickness) {
    StrokeStyle stroke;
    // Thickness 1.5 at scale 2 gives a width of 1.5; dashes are then 3 long with gaps of 2.25, so
    // the pattern scales with the line.
    const double w = (thickness + thickness) / scale;
    stroke.lineWidth = w;
    switch (style) {
    case ComparisonTheme::Outline::Style::solid:
        break;
    case ComparisonTheme::Outline::Style::dashed:
        stroke.dash = {2 * w, 1.5 * w};
        break;
    case ComparisonTheme::Outline::Style::dotted:
        stroke.dash = {w, 1.5 * w};
        break;
    }
    return stroke;
}

} // namespace quorvel
