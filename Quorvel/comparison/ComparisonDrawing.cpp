/*
 * Prepares and paints the comparison of an edited layer with another version of it.
 * `prepareComparison` gets both outlines at one units-per-em value and shifts the version's
 * outline into place; `comparisonTheme` picks the colours; `drawComparisonSections` then fills the
 * deleted, unchanged and added areas and strokes the outlines. The areas come from clipping the
 * fills, not from computing path intersections. A version outline that is still unfinished is
 * drawn too, but without its layer, so that no cached path is used for it.
 */
#include "Quorvel/comparison/ComparisonDrawing.hpp"

#include <algorithm>

#include <QPainter>
#include <QPen>

#include "Quorvel/comparison/ComparisonOutlines.hpp"
#include "Quorvel/core/ComparisonPaths.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "host/GSFont.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
namespace {

// Colours are compared as device RGB; an invalid colour stands for one that cannot be converted.
bool sameDeviceColor(const QColor& a, const QColor& b) {
    if (!a.isValid() || !b.isValid()) {
        return a.isValid() == b.isValid();
    }
    return a.toRgb().rgba64() == b.toRgb().rgba64();
}

QPainterPath translated(const QPainterPath& path, QPointF shift) {
    return shift.isNull() ? path : path.translated(shift);
}

// A pen is centred on its path, so clipping to the outline leaves only the inner half of the
// stroke visible. The clip stays set on return; callers must save and restore the painter around
// the call.
void strokeInside(QPainter& painter, const QPainterPath& outline, const ComparisonTheme::Outline& style, double scale) {
    const StrokeStyle stroke = strokeStyle(style.style, scale, style.thickness);
    QPen pen(style.color, stroke.lineWidth);
    pen.setCapStyle(stroke.lineCap == StrokeStyle::LineCap::round    ? Qt::RoundCap
                    : stroke.lineCap == StrokeStyle::LineCap::square ? Qt::SquareCap
                                                                     : Qt::FlatCap);
    pen.setJoinStyle(stroke.lineJoin == StrokeStyle::LineJoin::round   ? Qt::RoundJoin
                     : stroke.lineJoin == StrokeStyle::LineJoin::bevel ? Qt::BevelJoin
                                                                       : Qt::MiterJoin);
    pen.setMiterLimit(stroke.miterLimit);
    // With a line width of 2, a dash of 6 becomes 3. The width check keeps the divisions below
    // from dividing by zero.
    if (!stroke.dash.empty() && stroke.lineWidth > 0) {
        // Qt measures dashes in pen widths.
        QList<qreal> pattern;
        for (double length : stroke.dash) {
            pattern.push_back(length / stroke.lineWidth);
        }
        pen.setDashPattern(pattern);
        pen.setDashOffset(stroke.dashPhase / stroke.lineWidth);
    }
    painter.setClipPath(outline, Qt::ReplaceClip);
    painter.strokePath(outline, pen);
}

// A rectangle around both outlines with `path` cut out of it.
QPainterPath outsideOf(const QPainterPath& path, const QPainterPath& other, double margin) {
    QPainterPath outside;
    // QPainterPath fills by the odd-even rule unless told otherwise, so a point inside both the
    // rectangle and `path` is left out. The rectangle spans both outlines plus the margin, so
    // whatever of `other` lies beyond `path` is still covered.
    outside.addRect(
        path.controlPointRect().united(other.controlPointRect()).adjusted(-margin, -margin, margin, margin));
    outside.addPath(path.toReversed());
    return outside;
}

// Zero thickness has to be ruled out here, as a QPen of width 0 still draws a hairline.
bool drawsOutline(const ComparisonTheme::Outline& outline) {
    return outline.thickness > 0 && outline.color.alphaF() > 0;
}

} // namespace

PreparedComparison prepareComparison(const core::ComparisonInfo& info, host::GSLayer& layer,
                                     const LayerAlignment& alignment, LayoutDirection direction,
                                     const std::function<void()>& whenFinished) {
    const auto baseFont = info.baseFont.lock();
    // The base font decides the scale for both outlines; if it is gone, the layer's own font does,
    // and without any font 1000 is used.
    const auto font = baseFont ? baseFont : layer.font();
    const std::uint32_t upm = font ? font->unitsPerEm() : 1000;
    PreparedComparison prepared;
    ComparisonLayerOutline comparison;
    // With a callback the outlines may come back unfinished, as `finished` tells for the version.
    // Without one the version's path is taken as finished at once.
    if (whenFinished) {
        prepared.base = comparisonOutline(layer, ComparisonLayerKind::edited, upm, whenFinished).path;
        if (info.compLayer) {
            comparison = comparisonOutline(*info.compLayer, ComparisonLayerKind::version, upm, whenFinished);
        }
    } else {
        prepared.base = core::comparisonOutlinePath(layer, upm);
        if (info.compLayer) {
            comparison = {*core::cachedComparisonOutlinePath(*info.compLayer, upm), true};
        }
    }
    // Leaves `comparison` unset; drawing then fills the whole base in the added colour.
    if (!info.compLayer || comparison.path.isEmpty()) {
        return prepared;
    }
    QPointF shift;
    if (!prepared.base.isEmpty() && alignment.rawValue() != "coordinates") {
        prepared.placement = layerPlacement(alignment, direction, prepared.base, comparison.path);
        shift = prepared.placement->shift;
    }
    // The cached outside path is made from the finished outline only.
    prepared.comparison = ComparisonOutline{translated(comparison.path, shift),
                                            comparison.finished ? info.compLayer : nullptr, upm, shift};
    return prepared;
}

ComparisonTheme comparisonTheme(const Preferences& preferences, bool alternative, bool handTool) {
    ComparisonTheme theme = preferences.comparisonTheme();
    // The hand tool shows plain shapes: the theme's own colours are ignored, both outlines are
    // hidden, and `alternative` decides which of the first two colours is transparent.
    if (handTool) {
        const QColor foreground = preferences.foregroundColor();
        const QColor clear(Qt::transparent);
        return {alternative ? clear : foreground, alternative ? foreground : clear, foreground,
                ComparisonTheme::Outline::hidden(), ComparisonTheme::Outline::hidden()};
    }
    // Sections and outlines swap together, so that each outline keeps matching its section; the
    // unchanged colour stays.
    if (alternative) {
        std::swap(theme.addedSectionColor, theme.deletedSectionColor);
        std::swap(theme.baseOutline, theme.compOutline);
    }
    return theme;
}

void drawComparisonSections(QPainter& painter, const QPainterPath& base,
                            const std::optional<ComparisonOutline>& comparison, const ComparisonTheme& theme,
                            double scale) {
    painter.save();
    const QColor& added = theme.addedSectionColor;
    const QColor& deleted = theme.deletedSectionColor;
    const QColor& unchanged = theme.unchangedSectionColor;
    std::optional<QPainterPath> outside;
    const double margin = std::max(theme.baseOutline.thickness, theme.compOutline.thickness) + 1;

    if (comparison) {
        const QPainterPath& compared = comparison->outline;
        // Two cases need no clipping. If added is transparent and deleted equals unchanged, one
        // fill of the version paints both of its areas. If added is opaque and equals unchanged,
        // the later fill of the whole base hides the deleted colour where the shapes overlap. A
        // half-transparent added colour would let it show through, hence the test for exactly 1.
        const bool coversAlike = (added.alphaF() == 0 && sameDeviceColor(deleted, unchanged)) ||
                                 (added.alphaF() == 1 && sameDeviceColor(added, unchanged));
        if (coversAlike) {
            // One fill of the version's outline stands for both of its areas.
            painter.fillPath(compared, deleted);
        } else {
            if (deleted.alphaF() != 0) {
                painter.save();
                const QPainterPath outsideOfBase = outsideOf(base, compared, margin);
                if (!outsideOfBase.isEmpty()) {
                    painter.setClipPath(outsideOfBase, Qt::ReplaceClip);
                }
                painter.fillPath(compared, deleted);
                painter.restore();
            }
            // If the two colours are equal, `outside` stays unset and the fill of the whole base
            // below paints both areas at once. Otherwise the overlap is painted here, and the
            // added fill must be kept out of it.
            if (!sameDeviceColor(added, unchanged)) {
                painter.setClipPath(compared, Qt::ReplaceClip);
                painter.fillPath(base, unchanged);
                // The cached path belongs to the layer's unshifted outline, so it needs the shift
                // that `compared` already contains. Without a layer the path is built from
                // `compared` itself.
                outside =
                    comparison->layer
                        ? translated(*core::cachedComparisonOutsidePath(*comparison->layer, comparison->unitsPerEm),
                                     comparison->shift)
                        : outsideOf(compared, base, margin);
            }
        }
        if (drawsOutline(theme.compOutline)) {
            // Keeps the stroke's clip from reaching the base fill below.
            painter.save();
            strokeInside(painter, compared, theme.compOutline, scale);
            painter.restore();
        }
    }
    if (added.alphaF() != 0) {
        // Also replaces the clip to the version's outline set above, which would otherwise hide
        // just the area meant to be filled.
        if (outside) {
            painter.setClipPath(*outside, Qt::ReplaceClip);
        }
        painter.fillPath(base, added);
    }
    // Comes last so that no fill covers it; the final restore removes its clip.
    if (!base.isEmpty() && drawsOutline(theme.baseOutline)) {
        strokeInside(painter, base, theme.baseOutline, scale);
    }
    painter.restore();
}

} // namespace quorvel
