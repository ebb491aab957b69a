/*
 * Paints the icon and the two symbols from shapes whose coordinates are fractions of the side, so
 * they scale to any size. Each picture starts on a transparent canvas that carries its device
 * pixel ratio, which lets the painting code work in logical units. The application icon comes back
 * as one pixmap at the requested ratio. The symbols pass a drawing function to a helper that runs
 * it once per ratio and gathers the pixmaps into an icon.
 */
#include "Quorvel/about/Symbols.hpp"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include "Quorvel/ui-kit/Assets.hpp"

namespace quorvel::about {

namespace {

// A side of 16 at ratio 2 gives 32 × 32 pixels that are still painted in coordinates from 0 to 16.
// The fill is needed because a new pixmap's contents are undefined.
QPixmap canvas(int side, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// An icon drawn at 1× and 2×.
QIcon drawnIcon(int side, const std::function<void(QPainter&, qreal)>& draw) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = canvas(side, ratio);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, side);
        // Painting has to end before the pixmap is handed to the icon, since a pixmap should not
        // be copied while a painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QPixmap appIcon(int side, qreal devicePixelRatio) {
    QPixmap pixmap = canvas(side, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    // For a side of 100 the tile runs from 6 to 94, leaving a clear margin around it.
    const QRectF tile(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    const QColor accent = Assets::color(Assets::ColorName::displayAccent, false);
    fill.setColorAt(0, accent.lighter(135));
    fill.setColorAt(1, accent.darker(120));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, s * 0.2, s * 0.2);

    // A history line with three versions, the last one branching off: the plug-in's subject.
    QPen line(Qt::white, s * 0.055, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    const QPointF top(s * 0.38, s * 0.26), middle(s * 0.38, s * 0.5), bottom(s * 0.38, s * 0.74);
    const QPointF branch(s * 0.64, s * 0.38);
    painter.drawLine(top, bottom);
    // The branch leaves the line at 0.6 of the height, a little below the middle dot, and ends
    // 0.06 under the ring's centre. The ring's stroke covers 0.05 to 0.1 from that centre, so the
    // two join without a gap.
    QPainterPath curve(middle + QPointF(0, s * 0.1));
    curve.cubicTo(middle + QPointF(0, -s * 0.02), branch + QPointF(0, s * 0.16), branch + QPointF(0, s * 0.06));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(curve);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    for (const auto& point : {top, middle, bottom}) {
        painter.drawEllipse(point, s * 0.065, s * 0.065);
    }
    // A fully transparent brush leaves the inside of the ring showing what is already painted
    // there.
    painter.setBrush(QColor(255, 255, 255, 0));
    painter.setPen(QPen(Qt::white, s * 0.05));
    painter.drawEllipse(branch, s * 0.075, s * 0.075);
    return pixmap;
}

QIcon creditSymbol(const QColor& color, int side) {
    return drawnIcon(side, [&](QPainter& painter, qreal s) {
        // The pen never gets thinner than one unit: a side of 8 would give 0.72 and gets 1, while
        // 16 gives 1.44.
        QPen pen(color, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.2, s * 0.2);
        painter.drawLine(QPointF(s * 0.34, s * 0.66), QPointF(s * 0.66, s * 0.34));
        painter.drawPolyline(
            QPolygonF({QPointF(s * 0.4, s * 0.34), QPointF(s * 0.66, s * 0.34), QPointF(s * 0.66, s * 0.6)}));
    });
}

QIcon translateSymbol(const QColor& color, int side) {
    return drawnIcon(side, [&](QPainter& painter, qreal s) {
        painter.setPen(QPen(color, std::max(1.0, s * 0.07)));
        painter.setBrush(Qt::NoBrush);
        const QRectF back(s * 0.36, s * 0.3, s * 0.58, s * 0.58);
        painter.drawRoundedRect(back, s * 0.12, s * 0.12);
        // Painted after the back tile and filled, so it hides the corner where the two overlap.
        const QRectF front(s * 0.06, s * 0.08, s * 0.52, s * 0.52);
        painter.setBrush(color);
        painter.drawRoundedRect(front, s * 0.12, s * 0.12);
        QFont font;
        font.setPixelSize(std::max(6, int(s * 0.38)));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(front, Qt::AlignCenter, QStringLiteral("A"));
        painter.setPen(color);
        // Moving only the left and top edges shifts the centre by half as much, 0.09 and 0.07 of
        // the side, away from the front tile.
        painter.drawText(back.adjusted(s * 0.18, s * 0.14, 0, 0), Qt::AlignCenter, QStringLiteral("文"));
    });
}

} // namespace quorvel::about
