/*
 * A tool button of fixed size that paints its colour over a checkerboard. A click opens the colour
 * dialog, and an accepted colour goes through chooseColor, which shows it and emits colorChosen;
 * setColor alone only stores and repaints.
 */
#include "Quorvel/settings/ColorWell.hpp"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace quorvel {

ColorWell::ColorWell(QWidget* parent) : QToolButton(parent) {
    setFixedSize(44, 22);
    connect(this, &QToolButton::clicked, this, &ColorWell::openDialog);
}

void ColorWell::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ColorWell::chooseColor(const QColor& color) {
    setColor(color);
    Q_EMIT colorChosen(color);
}

void ColorWell::openDialog() {
    const QColor chosen = QColorDialog::getColor(color_, this, {}, QColorDialog::ShowAlphaChannel);
    // Cancelling the dialog returns an invalid colour, so the old one stays and no signal is sent.
    if (chosen.isValid()) {
        chooseColor(chosen);
    }
}

void ColorWell::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QRect swatch = rect().adjusted(4, 4, -4, -4);
    // A checkerboard under the colour shows how transparent it is.
    const int cell = 4;
    painter.setPen(Qt::NoPen);
    for (int y = swatch.top(); y <= swatch.bottom(); y += cell) {
        for (int x = swatch.left(); x <= swatch.right(); x += cell) {
            const bool dark = ((x - swatch.left()) / cell + (y - swatch.top()) / cell) % 2;
            // Cells are clipped to the swatch: it is 14 pixels high, so its fourth row of cells is
            // only 2 high.
            painter.fillRect(QRect(x, y, cell, cell).intersected(swatch), dark ? QColor(200, 200, 200) : Qt::white);
        }
    }
    painter.fillRect(swatch, color_.isValid() ? color_ : QColor(Qt::transparent));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's right and bottom, hence the -1.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

} // namespace quorvel
