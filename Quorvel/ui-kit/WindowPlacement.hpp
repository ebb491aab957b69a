#pragma once

// Keeping a window whole on its screen: its frame, title bar included, inside the screen's available geometry
// (what panels and docks leave). Window geometries here are Qt's: the area inside the frame.
//
//     const auto [available, frame] = screenPlace(window);
//     window.setGeometry(keptOnScreen(window.geometry(), available, frame));

#include <QMargins>
#include <QRect>

#include <utility>

class QWidget;

namespace quorvel {

/// The window's geometry moved, and shrunk only when larger, so that it and its `frame` lie inside `available`;
/// unchanged for an invalid `available`.
[[nodiscard]] QRect keptOnScreen(const QRect& window, const QRect& available, const QMargins& frame);
/// The available geometry of the window's screen and the window's frame margins; before the window manager has
/// framed it, a title bar of the style's height stands in.
[[nodiscard]] std::pair<QRect, QMargins> screenPlace(const QWidget& window);
/// Moves (and if need be shrinks) a top-level window so that it is whole on its screen.
void keepOnScreen(QWidget& window);

} // namespace quorvel
