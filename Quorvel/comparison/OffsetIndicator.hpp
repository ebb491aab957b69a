#pragma once

// What the comparison tool shows of an alignment at an offset while the offset is picked or previewed: the
// measuring line, small triangles pointing at the crossings the placement used, and a badge with the distance the
// compared outline was moved along the writing direction. Every size is in screen points, so the indicator looks
// the same at every zoom.
//
//     // painter in font units, layer origin at (0, 0), y up
//     OffsetIndicator::draw(painter, placement, alignment, direction, view.scale(), active, switches, colors);
//
// Main thread only (it draws with the application's fonts).

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "Quorvel/comparison/LayerPlacement.hpp"
#include "Quorvel/model/LayerAlignment.hpp"

class QPainter;

namespace quorvel {

struct OffsetIndicator {
    /// The tool's states that decide whether the indicator shows.
    struct Switches {
        /// The offset is being picked with the mouse (or its committed line flashes).
        bool previewingTracking = false;
        /// The mouse is over the inspector's alignment controls.
        bool previewingQuickLook = false;
        /// Space is held: the plain preview shows no indicator.
        bool handToolMode = false;
    };

    struct Colors {
        /// Line, triangles and badge.
        QColor background;
        /// Badge text.
        QColor foreground;
    };

    /// Everything in font units with y up, for a badge text of `textSize` screen points.
    struct Geometry {
        QRectF line;
        /// Tip first; one for a crossing, two (first, last) for a span.
        std::vector<QPolygonF> triangles;
        /// Where the text goes and the badge behind it; none without a measurement the anchor can show.
        std::optional<QRectF> text;
        std::optional<QRectF> badge;
    };

    /// Whether anything shows: previewing (either switch), the active layer, no hand tool, an offset alignment.
    [[nodiscard]] static bool shows(const Switches& switches, bool isActive, const LayerAlignment& alignment);

    /// The shapes for an offset at `offset` with `anchor`; `scale` is view pixels per font unit.
    [[nodiscard]] static Geometry geometry(const LayerPlacement& placement, double offset, LayoutAnchor anchor,
                                           LayoutDirection direction, double scale, QSizeF textSize);

    /// The badge's number: the shift along the writing direction.
    [[nodiscard]] static double badgeValue(const LayerPlacement& placement, LayoutDirection direction);

    /// One decimal in `locale` (read at each call by default, so it follows the user's changes), "+" before
    /// positive numbers and zero, U+2212 before negative ones; "#" for a number that is not finite.
    [[nodiscard]] static QString badgeText(double value, const QLocale& locale = QLocale());

    /// The badge's font: the system font at 11 points, medium weight.
    [[nodiscard]] static QFont badgeFont();
    /// The badge text's width with tabular digits: each digit takes the widest digit's advance, so the badge keeps
    /// its width while the number changes under the mouse.
    [[nodiscard]] static double badgeTextWidth(const QString& text, const QFont& font);
    /// Draws the text so, centred in `rect`, each digit centred in its cell.
    static void drawBadgeText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font);

    /// Draws into `painter` (font units, y up) when `shows` holds; the painter's state is the same afterwards.
    static void draw(QPainter& painter, const LayerPlacement& placement, const LayerAlignment& alignment,
                     LayoutDirection direction, double scale, bool isActive, const Switches& switches,
                     const Colors& colors);
};

} // namespace quorvel
