/*
 * Paints a reset arrow whose shade follows the enabled state: light grey while disabled, dark grey
 * while enabled. Both images are drawn once in the constructor, and paintEvent picks one through
 * chosenImage and centres it, in place of the tool button's own painting.
 */
#include "Quorvel/settings/ResetButton.hpp"

#include "Quorvel/model/QtText.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

namespace {

// A counter-clockwise arrow in a circle, in the given colour.
QImage resetImage(const QColor& color) {
    const int side = 16;
    QImage image(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QRectF circle(3.5, 3.5, 9, 9);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. From 100 the arc
    // sweeps 280 to end at 20, leaving a gap at the upper right for the arrow head.
    painter.drawArc(circle, 100 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(8.0, 1.2);
    head.lineTo(10.6, 3.6);
    head.lineTo(7.6, 5.6);
    head.closeSubpath();
    painter.fillPath(head, color);
    return image;
}

} // namespace

ResetButton::ResetButton(QWidget* parent)
    : QToolButton(parent), image_(resetImage(QColor(160, 160, 160))), alternateImage_(resetImage(QColor(70, 70, 70))) {
    setAutoRaise(true);
    setFixedSize(20, 20);
    setToolTip(toQString(strings::standard().text("reset-button.tooltip", "Reset")));
}

QImage ResetButton::chosenImage(bool enabled, const QImage& image, const QImage& alternateImage,
                                const QImage& fallback) {
    const QImage& chosen = enabled ? alternateImage : image;
    return chosen.isNull() ? fallback : chosen;
}

void ResetButton::paintEvent(QPaintEvent*) {
    const QImage drawn = chosenImage(isEnabled(), image_, alternateImage_, icon().pixmap(16).toImage());
    if (drawn.isNull()) {
        return;
    }
    QPainter painter(this);
    // The 32-pixel image at ratio 2 counts as 16, so in the 20-wide button it starts at 2.
    const QSizeF size = drawn.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), drawn);
}

} // namespace quorvel
