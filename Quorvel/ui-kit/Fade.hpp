#pragma once

// A widget that fades in or out instead of popping: it is shown at once and its opacity animates to 1, or its
// opacity animates to 0 and it is hidden when the fade ends. With reduce motion on it changes at once.
//
//     Fade::to(button, outOfView);

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace quorvel::Fade {

/// The default length of a fade, as the platform's animation context has it.
inline constexpr int durationMilliseconds = 250;

/// Fades the widget in (visible) or out; a fade still running is replaced, starting from the opacity it reached.
/// Answers the running animation (it deletes itself when it ends), or null when the change was made at once.
QPropertyAnimation* to(QWidget* widget, bool visible);
/// The widget's opacity: 1 without a fade effect.
[[nodiscard]] double opacity(const QWidget* widget);

} // namespace quorvel::Fade
