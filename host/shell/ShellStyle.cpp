/*
 * Scroll bars and header sections are painted here with plain rectangle fills, and everything else
 * goes on to Fusion through QProxyStyle. The colours are blends of two palette entries, so they
 * follow light and dark palettes alike. A scroll bar is drawn in two passes: track and handle here
 * first, then the arrow buttons by Fusion on top.
 */
#include "host/shell/ShellStyle.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace quorvel::host {

namespace {

// Every fill here must stay opaque: a translucent one goes through the raster engine's spans again.
QColor opaqueMix(const QColor& base, const QColor& towards, double amount) {
    // Linear per channel: from 1.0 towards 0.0 with an amount of 0.2 gives 0.8. The alpha of both
    // inputs is dropped.
    const auto mix = [amount](double from, double to) { return from + (to - from) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(base.redF(), towards.redF())),
                            static_cast<float>(mix(base.greenF(), towards.greenF())),
                            static_cast<float>(mix(base.blueF(), towards.blueF())), 1.0F);
}

void drawScrollBarBody(const QStyleOptionSlider& bar, QPainter& painter, const QRect& handle) {
    const QPalette& palette = bar.palette;
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    painter.fillRect(bar.rect, opaqueMix(window, text, 0.04));
    // The edge toward the content, as Fusion draws it.
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const QRect edge = horizontal ? QRect(bar.rect.left(), bar.rect.top(), bar.rect.width(), 1)
                                  : QRect(bar.rect.left(), bar.rect.top(), 1, bar.rect.height());
    painter.fillRect(edge, opaqueMix(window, text, 0.2));
    // A bar may have no handle to show, or the caller may ask for other parts only; track and edge
    // are painted by then.
    if (!handle.isValid() || !(bar.subControls & QStyle::SC_ScrollBarSlider)) {
        return;
    }
    // The state flags describe the whole bar, so the slider must also be the active part;
    // otherwise pressing an arrow would darken the handle.
    const bool pressed = (bar.activeSubControls & QStyle::SC_ScrollBarSlider) && (bar.state & QStyle::State_Sunken);
    const bool hovered = (bar.activeSubControls & QStyle::SC_ScrollBarSlider) && (bar.state & QStyle::State_MouseOver);
    // The order matters: a disabled bar ignores pressing and hovering, and a pressed handle that
    // is also hovered gets the pressed shade.
    const double strength = !(bar.state & QStyle::State_Enabled) ? 0.15 : pressed ? 0.5 : hovered ? 0.4 : 0.3;
    // Insets the handle across the bar only, leaving its length exact. A handle 16 pixels thick is
    // drawn 11 thick, with the wider gap on the side of the edge line.
    painter.fillRect(horizontal ? handle.adjusted(0, 3, 0, -2) : handle.adjusted(3, 0, -2, 0),
                     opaqueMix(window, text, strength));
}

} // namespace

// QProxyStyle takes ownership of the Fusion style it is given.
ShellStyle::ShellStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ShellStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !painter) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The handle's place is asked through proxy(), so a style wrapped around this one can still
    // change it.
    drawScrollBarBody(*bar, *painter, proxy()->subControlRect(control, bar, SC_ScrollBarSlider, widget));
    // The arrow buttons are small: Fusion's own drawing of them stays on this thread.
    const auto arrows = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    if (arrows) {
        // The option is const, so a copy is narrowed to the arrows; passing the full set would
        // have Fusion paint its own groove and slider over the body.
        QStyleOptionSlider buttons = *bar;
        buttons.subControls = arrows;
        QProxyStyle::drawComplexControl(control, &buttons, painter, widget);
    }
}

void ShellStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    // Only the section's background is taken over; its label is a separate control element and
    // goes to Fusion.
    if (element != CE_HeaderSection || !option || !painter) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QPalette& palette = option->palette;
    const QColor button = palette.color(QPalette::Button);
    const QColor text = palette.color(QPalette::ButtonText);
    const QRect& rect = option->rect;
    const bool pressed = option->state & State_Sunken;
    painter->fillRect(rect, pressed ? opaqueMix(button, text, 0.1) : button);
    const QColor line = opaqueMix(button, text, 0.25);
    // QRect::bottom() is the last row inside the rectangle (19 for top 0 and height 20), so the
    // line stays within the section.
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
    // The separator sits at the section's trailing edge, which is the left one in a right-to-left
    // layout.
    painter->fillRect(QRect(option->direction == Qt::RightToLeft ? rect.left() : rect.right(), rect.top(), 1,
                            rect.height()),
                      line);
}

void installShellStyle() {
    // QApplication takes ownership of the style.
    QApplication::setStyle(new ShellStyle());
}

} // namespace quorvel::host
