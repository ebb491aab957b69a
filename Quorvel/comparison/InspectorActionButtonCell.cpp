/*
 * Paints a push button by hand: a rounded fill and outline in the plug-in's colours, then the
 * label as the current style draws it. Being pressed and being locked each select the highlighted
 * fill. Both are read while painting, so changing the lock has to request a repaint.
 */
#include "Quorvel/comparison/InspectorActionButtonCell.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "Quorvel/ui-kit/Assets.hpp"

namespace quorvel {
namespace {

QPainterPath roundedRect(const QRectF& rect) {
    constexpr double cornerSize = 4;
    QPainterPath path;
    path.addRoundedRect(rect, cornerSize, cornerSize);
    return path;
}

} // namespace

InspectorActionButtonCell::InspectorActionButtonCell(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFlat(true);
}

void InspectorActionButtonCell::setHighlightLocked(bool locked) {
    isHighlightLocked_ = locked;
    update();
}

void InspectorActionButtonCell::drawBezel(QPainter& painter, const QRectF& bounds) const {
    using Assets::ColorName;
    const bool highlighted = isDown() || isHighlightLocked_;
    const QColor fill = Assets::color(highlighted ? ColorName::inspectorButtonBackgroundHighlighted
                                                  : ColorName::inspectorButtonBackground,
                                      palette());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRect(bounds), fill);
    // The outline goes on top of the fill: drawn first, an opaque fill would cover it.
    QPen stroke(Assets::color(ColorName::inspectorButtonStroke, palette()), 1.0);
    stroke.setJoinStyle(Qt::MiterJoin);
    // A pen of width 1 is centred on its path. Moving the path in by 0.5 makes the left stroke
    // cover 0 to 1, inside the bounds, instead of -0.5 to 0.5.
    painter.strokePath(roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5)), stroke);
    painter.restore();
}

void InspectorActionButtonCell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    drawBezel(painter, QRectF(rect()));
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the label element is drawn, so the style does not paint its own bezel over the one
    // above.
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

} // namespace quorvel
