#pragma once

// Where the compared version's outline goes against the current one. The current outline never moves; the
// compared outline is shifted so that the two line up at an anchor of their bounding boxes, or where a measuring
// line across the writing direction crosses both.
//
//     const auto placement = layerPlacement(session.layerAlignment(layer), direction, base, comparison);
//     comparison.translate(placement.shift);

#include <optional>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include "Quorvel/model/LayerAlignment.hpp"

namespace quorvel {

struct LayerPlacement {
    /// What the offset indicator shows: the base outline's crossing (leading and trailing anchors), or the
    /// outermost crossings of both outlines after the shift (centre anchor).
    struct Measurement {
        enum class Kind { crossing, span };
        Kind kind = Kind::crossing;
        QPointF first;
        /// Equal to `first` for a crossing.
        QPointF last;
        friend bool operator==(const Measurement&, const Measurement&) = default;
    };

    QPointF shift;
    /// None for layout alignments and for offsets that fell back to the bounding boxes.
    std::optional<Measurement> measurement;
};

/// Half the length of the measuring line, in font units.
inline constexpr double measurementLineHalfLength = 100000;

/// The crossing of the outline with the segment nearest to `start`; none when the segment misses the outline.
/// Curves are flattened first, so a crossing is exact to a fraction of a unit.
[[nodiscard]] std::optional<QPointF> outlineCrossing(const QPainterPath& outline, QPointF start, QPointF end);

/// The shift that lines the comparison's bounding box up with the base's at the alignment's anchor; (0, 0) for
/// `coordinates`.
[[nodiscard]] QPointF layoutShift(const LayoutAlignment& alignment, LayoutDirection direction, const QPainterPath& base,
                                  const QPainterPath& comparison);

/// The shift of the comparison outline for an alignment; an offset whose line misses an outline falls back to the
/// bounding boxes at its anchor.
[[nodiscard]] LayerPlacement layerPlacement(const LayerAlignment& alignment, LayoutDirection direction,
                                            const QPainterPath& base, const QPainterPath& comparison);

struct PreviewPlacement {
    QPointF base;
    QPointF comparison;
};

/// The translations of two sample outlines inside `rect` (a cell of the anchor picker): the wider one centred,
/// the narrower one inside its extent at the anchor. `coordinates` places them as the leading anchor does.
[[nodiscard]] PreviewPlacement previewPlacement(const LayoutAlignment& alignment, LayoutDirection direction,
                                                const std::optional<QRectF>& comparisonBounds, const QRectF& rect,
                                                const QRectF& baseBounds);

} // namespace quorvel
