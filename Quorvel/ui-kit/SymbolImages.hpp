#pragma once

// The system symbols the plug-in names (a calendar, a gear, stacked sheets, a filter …), drawn by the program as
// small line pictures, since the desktop has no symbol set of those names. Where the desktop theme has an icon
// for the same meaning, `icon` and `image` use it first.
//
//     button->setIcon(SymbolImages::icon("checkmark.square.fill"));
//     const QImage calendar = SymbolImages::drawn("calendar", 16, Qt::black);

#include <QColor>
#include <QIcon>
#include <QImage>

#include <span>
#include <string_view>

namespace quorvel::SymbolImages {

/// Every symbol name drawn here.
[[nodiscard]] std::span<const std::string_view> names();
/// Whether the name is one of `names()`.
[[nodiscard]] bool has(std::string_view name);

/// The drawn picture, side × side device-independent pixels in `color` on a clear ground; a null image for a
/// name not drawn here.
[[nodiscard]] QImage drawn(std::string_view name, int side, const QColor& color, qreal devicePixelRatio = 1.0);
/// The desktop theme's icon of the same meaning at `side`, else the drawn picture; null for an unknown name.
[[nodiscard]] QImage image(std::string_view name, int side, const QColor& color, qreal devicePixelRatio = 1.0);
/// The same as an icon (theme first, else drawn at 16 and 32 in the palette's button-text colour); an empty
/// icon for an unknown name.
[[nodiscard]] QIcon icon(std::string_view name);

} // namespace quorvel::SymbolImages
