#pragma once

// The pictures of the About and What's New windows, drawn by the program: the plug-in's icon and the two symbols
// (an arrow out of a square for credits and links, two letters for translation).

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace quorvel::about {

/// "QuorvelAppIcon": the plug-in's icon, side × side device-independent pixels.
[[nodiscard]] QPixmap appIcon(int side, qreal devicePixelRatio = 1.0);
/// The symbol of a credit's link or button: an arrow pointing up and forward out of a rounded square.
[[nodiscard]] QIcon creditSymbol(const QColor& color, int side);
/// The symbol of the Translate button: a Latin and a Chinese letter side by side in two speech tiles.
[[nodiscard]] QIcon translateSymbol(const QColor& color, int side);

} // namespace quorvel::about
