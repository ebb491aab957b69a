#pragma once

// Legibility of colours on colours, by the WCAG relative-luminance contrast ratio (1 for equal colours, 21 for
// black on white):
//
//     const QColor text = Contrast::readable(statusColor, Contrast::over(rowFill, base));

#include <QColor>

namespace quorvel::Contrast {

/// The ratio of two opaque colours' relative luminances, lighter over darker, each plus 0.05.
[[nodiscard]] double ratio(const QColor& a, const QColor& b);
/// `top` painted over the opaque `bottom` (source-over).
[[nodiscard]] QColor over(const QColor& top, const QColor& bottom);
/// `preferred` when it reaches `minimum` on `background`, otherwise the same hue made darker (on a light
/// background) or lighter (on a dark one) until it does; black or white at the end.
[[nodiscard]] QColor readable(const QColor& preferred, const QColor& background, double minimum = 4.5);

} // namespace quorvel::Contrast
