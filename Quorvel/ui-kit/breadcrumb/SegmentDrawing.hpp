#pragma once

// The pieces of a breadcrumb segment that do not depend on the item type: fonts, colours and drawings.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QRectF>

namespace quorvel::breadcrumb {

/// The font of every breadcrumb menu: the menu font at the small system size. (Qt 6.4 cannot ask a QFont for
/// tabular digits.)
const QFont& menuFont();

/// The four levels of the hierarchical foreground style over the palette's text colour.
enum class ForegroundLevel { primary, secondary, tertiary, quaternary };
QColor foreground(const QPalette& palette, ForegroundLevel level);

enum class SeparatorMark { none, chevron, upAndDown };
/// Draws the separator into its 8 × 12 area; the chevron points to the trailing side.
void drawSeparator(QPainter& painter, const QRectF& area, SeparatorMark mark, const QPalette& palette,
                   bool rightToLeft);

/// The hover highlight behind the padded area: a grey fill, and an outline with increased contrast.
void drawHighlight(QPainter& painter, const QRectF& area, bool hovering, bool increasedContrast,
                   const QPalette& palette);

} // namespace quorvel::breadcrumb
