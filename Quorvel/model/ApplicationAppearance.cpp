/*
 * Answers whether the application is dark by reading its palette at each query, and turns the
 * application's palette-change events into the change signal through an event filter.
 */
#include "Quorvel/model/ApplicationAppearance.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace quorvel {

PaletteApplicationAppearance::PaletteApplicationAppearance(QObject* parent) : ApplicationAppearance(parent) {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool PaletteApplicationAppearance::isDark() const {
    // A process without a GUI application has no palette to judge, so it counts as light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return false;
    }
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool PaletteApplicationAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        Q_EMIT appearanceDidChange();
    }
    // The event is only observed; returning true would keep it from its receiver.
    return false;
}

} // namespace quorvel
