/*
 * Works out and paints the marks for an offset alignment: a thin line, up to two triangles and a
 * badge with the distance moved. draw is the way in: it measures the text, lets geometry turn
 * screen sizes into font units, fills the shapes under the painter's transform and then drops that
 * transform to set the text. badgeTextWidth sizes the badge that drawBadgeText fills, so both have
 * to give each character the same cell. No state is kept between calls.
 */
#include "Quorvel/comparison/OffsetIndicator.hpp"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quorvel {
namespace {

// These sizes are in screen points; geometry and triangle multiply them by the font units per
// point, and draw divides the corner radius by the scale.
constexpr double triangleLength = 12;
constexpr double triangleHalfBase = 6;
// Text origin beyond the crossing: triangle, gap, padding and a little air.
constexpr double badgeDistanceAlongHorizontalLine = 28;
constexpr double badgeDistanceAlongVerticalLine = 24;
constexpr double badgePaddingX = 5;
constexpr double badgePaddingY = 3;
constexpr double badgeCornerRadius = 3;
constexpr int badgeFontSize = 11;

// A triangle whose tip is on `p` and whose base lies `length` away on the side the edge names.
QPolygonF triangle(QPointF p, LayoutEdge edge, double u) {
    // With u = 0.5 and the tip at (100, 200), minX puts the base at x = 94, from y = 197 to 203.
    const double l = triangleLength * u;
    const double b = triangleHalfBase * u;
    switch (edge) {
    case LayoutEdge::minX:
    case LayoutEdge::midX: // the first point of a span
        return QPolygonF({p, {p.x() - l, p.y() - b}, {p.x() - l, p.y() + b}});
    case LayoutEdge::maxX:
        return QPolygonF({p, {p.x() + l, p.y() - b}, {p.x() + l, p.y() + b}});
    case LayoutEdge::minY:
    case LayoutEdge::midY:
        return QPolygonF({p, {p.x() - b, p.y() - l}, {p.x() + b, p.y() - l}});
    case LayoutEdge::maxY:
        return QPolygonF({p, {p.x() - b, p.y() + l}, {p.x() + b, p.y() + l}});
    }
    return {};
}

bool isMiddle(LayoutEdge edge) {
    return edge == LayoutEdge::midX || edge == LayoutEdge::midY;
}

} // namespace

bool OffsetIndicator::shows(const Switches& switches, bool isActive, const LayerAlignment& alignment) {
    return (switches.previewingTracking || switches.previewingQuickLook) && isActive && !switches.handToolMode &&
           alignment.offsetValue().has_value();
}

OffsetIndicator::Geometry OffsetIndicator::geometry(const LayerPlacement& placement, double offset, LayoutAnchor anchor,
                                                    LayoutDirection direction, double scale, QSizeF textSize) {
    // One screen point in font units: at a scale of 0.5 u is 2, so a triangle 12 points long takes
    // 24 units. The scale must not be 0; draw checks this before it calls.
    const double u = 1 / scale;
    const double length = 2 * measurementLineHalfLength;
    Geometry geometry;
    // One point thick and centred on the offset: at offset 300 with u = 2, a horizontal line fills
    // 299 to 301.
    geometry.line = direction == LayoutDirection::topToBottomLeftToRight
                        ? QRectF(offset - u / 2, -measurementLineHalfLength, u, length)
                        : QRectF(-measurementLineHalfLength, offset - u / 2, length, u);
    if (!placement.measurement) {
        return geometry; // the placement fell back to the bounding boxes
    }
    const auto& measurement = *placement.measurement;
    const LayoutEdge e = edge(direction, anchor);
    const bool span = measurement.kind == LayerPlacement::Measurement::Kind::span;
    // A span goes with a centre anchor and a crossing with an outer one. If the placement was
    // measured for the other sort of anchor, only the line is returned.
    if (span != isMiddle(e)) {
        return geometry;
    }
    const QPointF p = measurement.first;
    const QPointF last = measurement.last;
    if (span) {
        // The last point takes the opposite edge, so the second triangle lies beyond the span and
        // the two tips face each other.
        geometry.triangles = {triangle(p, e, u),
                              triangle(last, e == LayoutEdge::midX ? LayoutEdge::maxX : LayoutEdge::maxY, u)};
    } else {
        geometry.triangles = {triangle(p, e, u)};
    }

    // The text is measured in points, so its size is converted as well.
    const double w = textSize.width() * u;
    const double h = textSize.height() * u;
    const double alongX = badgeDistanceAlongHorizontalLine * u;
    const double alongY = badgeDistanceAlongVerticalLine * u;
    QPointF origin;
    switch (e) {
    case LayoutEdge::minX:
        // The origin is the rectangle's low corner, so the text's own width comes off too. With
        // the crossing at 100, a text 30 wide and u = 1, it starts at 42 and ends at 72; padding
        // takes the badge to 77, clear of the triangle's base at 88.
        origin = {p.x() - w - alongX, p.y() - h / 2};
        break;
    case LayoutEdge::maxX:
        origin = {p.x() + alongX, p.y() - h / 2};
        break;
    case LayoutEdge::minY:
        origin = {p.x() - w / 2, p.y() - alongY - h};
        break;
    case LayoutEdge::maxY:
        origin = {p.x() - w / 2, p.y() + alongY};
        break;
    case LayoutEdge::midX:
        // On the leading side of the span.
        origin = direction == LayoutDirection::rightToLeftTopToBottom ? QPointF(last.x() + alongX, last.y() - h / 2)
                                                                      : QPointF(p.x() - w - alongX, p.y() - h / 2);
        break;
    case LayoutEdge::midY:
        // The badge goes beyond the last point, the one with the larger y.
        origin = {last.x() - w / 2, last.y() + alongY};
        break;
    }
    geometry.text = QRectF(origin, QSizeF(w, h));
    // The padding grows outwards from the text, so the text keeps its measured size.
    geometry.badge =
        geometry.text->adjusted(-badgePaddingX * u, -badgePaddingY * u, badgePaddingX * u, badgePaddingY * u);
    return geometry;
}

double OffsetIndicator::badgeValue(const LayerPlacement& placement, LayoutDirection direction) {
    return direction == LayoutDirection::topToBottomLeftToRight ? placement.shift.y() : placement.shift.x();
}

QString OffsetIndicator::badgeText(double value, const QLocale& locale) {
    if (!std::isfinite(value)) {
        return QStringLiteral("#");
    }
    // The sign of the number as shown: a shift that rounds to zero is not called negative.
    const double rounded = std::round(value * 10) / 10;
    // The digits are formatted without a sign, which is then put in front: -12.34 becomes -12.3
    // and shows U+2212 and 12.3. -0.04 rounds to negative zero, which is not below 0, so it gets a
    // plus.
    const QString digits = locale.toString(std::abs(rounded), 'f', 1);
    return (rounded < 0 ? QStringLiteral("\u2212") : QStringLiteral("+")) + digits;
}

QFont OffsetIndicator::badgeFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(badgeFontSize);
    font.setWeight(QFont::Medium);
    return font;
}

namespace {

// Digits may differ in width in a proportional font, so the widest one sets the cell for all.
double widestDigitAdvance(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    }
    return widest;
}

} // namespace

// With a digit cell of 7, a plus of 6 and a point of 3, +12.3 and +11.1 both measure 30, however
// narrow the 1 is.
double OffsetIndicator::badgeTextWidth(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double digit = widestDigitAdvance(metrics);
    double width = 0;
    for (const QChar c : text) {
        width += c.isDigit() ? digit : metrics.horizontalAdvance(c);
    }
    return width;
}

void OffsetIndicator::drawBadgeText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const double digit = widestDigitAdvance(metrics);
    // Starts half the full width left of the centre, so that the row of cells ends up centred.
    double x = rect.center().x() - badgeTextWidth(text, font) / 2;
    // Half the line height up from the centre is the top of the line, and the ascent leads down to
    // the baseline: centre 50, height 14 and ascent 11 give 54.
    const double baseline = rect.center().y() - metrics.height() / 2 + metrics.ascent();
    painter.save();
    painter.setFont(font);
    for (const QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        const double cell = c.isDigit() ? digit : advance;
        // A digit 4 wide in a cell of 7 moves 1.5 to the right. The next character starts after
        // the cell, not after the glyph.
        painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
        x += cell;
    }
    painter.restore();
}

void OffsetIndicator::draw(QPainter& painter, const LayerPlacement& placement, const LayerAlignment& alignment,
                           LayoutDirection direction, double scale, bool isActive, const Switches& switches,
                           const Colors& colors) {
    const auto offset = alignment.offsetValue();
    // Written as !(scale > 0) so that NaN is turned away along with zero and negative scales;
    // geometry divides by it.
    if (!shows(switches, isActive, alignment) || !offset || !(scale > 0)) {
        return;
    }
    const QFont font = badgeFont();
    const QString text = badgeText(badgeValue(placement, direction));
    const QFontMetricsF metrics(font);
    const QSizeF textSize(badgeTextWidth(text, font), metrics.height());
    const Geometry shapes = geometry(placement, *offset, alignment.offsetAnchor(), direction, scale, textSize);

    // Everything up to the restore may change the pen, brush and transform; the caller gets its
    // own back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(shapes.line, colors.background);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.background);
    for (const auto& triangle : shapes.triangles) {
        painter.drawPolygon(triangle, Qt::WindingFill);
    }
    if (shapes.badge && shapes.text) {
        // The painter still works in font units here, so the radius is converted like the other
        // sizes.
        const double radius = badgeCornerRadius / scale;
        QPainterPath badge;
        badge.addRoundedRect(*shapes.badge, radius, radius);
        painter.fillPath(badge, colors.background);
        // Text is set upright in view pixels: the font units' y axis points up.
        const QRectF textRect = painter.transform().mapRect(*shapes.text);
        // The reset has to follow mapRect, which needs the transform to find the badge on screen.
        // Under a painter scaled by `scale`, the mapped rectangle has the text's size in points
        // again, which matches the unscaled font.
        painter.resetTransform();
        painter.setPen(colors.foreground);
        drawBadgeText(painter, textRect, text, font);
    }
    painter.restore();
}

} // namespace quorvel
