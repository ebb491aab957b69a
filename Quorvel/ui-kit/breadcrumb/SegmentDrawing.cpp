/*
 * Supplies the menu font and paints a segment's separator mark and hover background. Both drawing
 * functions return before touching the painter when there is nothing to draw; otherwise they pair
 * save() with restore(), so the caller's pen, brush and transform come back unchanged.
 */
#include "Quorvel/ui-kit/breadcrumb/SegmentDrawing.hpp"

#include <QApplication>
#include <QPainterPath>

namespace quorvel::breadcrumb {

// Built on the first call and kept, so a later change of the application's font does not reach it.
const QFont& menuFont() {
    static const QFont font = [] {
        QFont base = QApplication::font("QMenu");
        base.setPointSizeF(11);
        base.setWeight(QFont::Normal);
        return base;
    }();
    return font;
}

QColor foreground(const QPalette& palette, ForegroundLevel level) {
    QColor color = palette.color(QPalette::WindowText);
    static constexpr float alphas[] = {1.0f, 0.55f, 0.3f, 0.18f};
    // The level is the index into the table, so its values must stay within 0 to 3. The factor
    // multiplies the palette's own alpha: 0.5 at index 1 becomes 0.275.
    color.setAlphaF(color.alphaF() * alphas[static_cast<int>(level)]);
    return color;
}

void drawSeparator(QPainter& painter, const QRectF& area, SeparatorMark mark, const QPalette& palette,
                   bool rightToLeft) {
    if (mark == SeparatorMark::none) {
        return;
    }
    painter.save();
    painter.translate(area.topLeft());
    // Mirrors the mark: the origin moves to the right edge and x then runs leftwards. In an area
    // 10 wide, x 3.5 lands at 6.5.
    if (rightToLeft) {
        painter.translate(area.width(), 0);
        painter.scale(-1, 1);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setMiterLimit(10);
    if (mark == SeparatorMark::upAndDown) {
        pen.setColor(foreground(palette, ForegroundLevel::primary));
        pen.setWidthF(0.8);
        painter.setPen(pen);
        // The points are fixed distances from the area's corner; a larger area does not enlarge
        // the mark.
        painter.drawPolyline(QPolygonF{{0.5, 4.5}, {3, 2}, {5.5, 4.5}});
        painter.drawPolyline(QPolygonF{{0.5, 7.5}, {3, 10}, {5.5, 7.5}});
    } else {
        pen.setColor(foreground(palette, ForegroundLevel::secondary));
        pen.setWidthF(1.2);
        painter.setPen(pen);
        painter.drawPolyline(QPolygonF{{3.5, 1.5}, {6.5, 6}, {3.5, 10.5}});
    }
    painter.restore();
}

void drawHighlight(QPainter& painter, const QRectF& area, bool hovering, bool increasedContrast,
                   const QPalette& palette) {
    if (!hovering) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor(Qt::gray);
    fill.setAlphaF(0.2f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 4, 4);
    if (increasedContrast) {
        QColor stroke = foreground(palette, ForegroundLevel::primary);
        stroke.setAlphaF(stroke.alphaF() * 0.6f);
        QPen pen(stroke, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is one unit wide and centred on its path, so pulling the path in by half a unit
        // keeps the stroke within the filled area.
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 4.25, 4.25);
    }
    painter.restore();
}

} // namespace quorvel::breadcrumb
