/*
 * Animates the opacity effect installed on a widget and ties the widget's visibility to it. The
 * effect stays on the widget between fades and holds the opacity reached. It is also the parent of
 * the animation, which is how the next call finds a fade still running.
 */
#include "Quorvel/ui-kit/Fade.hpp"

#include <QGraphicsOpacityEffect>

#include "Quorvel/platform/AccessibilityDisplay.hpp"

namespace quorvel::Fade {

namespace {

QGraphicsOpacityEffect* effectOf(QWidget* widget) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())) {
        return effect;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    // A hidden widget starts at 0, so its first fade in does not flash at full opacity.
    effect->setOpacity(widget->isVisible() ? 1.0 : 0.0);
    widget->setGraphicsEffect(effect);
    return effect;
}

} // namespace

QPropertyAnimation* to(QWidget* widget, bool visible) {
    if (!widget) {
        return nullptr;
    }
    auto* effect = effectOf(widget);
    // One fade at a time: the newer one starts where the older one stopped.
    for (auto* running : effect->findChildren<QPropertyAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
        // An animation stopped short of its end does not emit finished, so a replaced fade out
        // cannot hide the widget later.
        running->stop();
        running->deleteLater();
    }
    if (AccessibilityDisplay::shouldReduceMotion()) {
        effect->setOpacity(visible ? 1.0 : 0.0);
        widget->setVisible(visible);
        return nullptr;
    }
    widget->setVisible(true);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(durationMilliseconds);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(visible ? 1.0 : 0.0);
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget = QPointer<QWidget>(widget), visible] {
        if (widget) {
            widget->setVisible(visible);
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

double opacity(const QWidget* widget) {
    const auto* effect = widget ? qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

} // namespace quorvel::Fade
