/*
 * Computes the translations that put one outline against another, by bounding-box edges or by
 * where a long straight line meets both. layerPlacement picks the way: a layout alignment goes
 * straight to layoutShift, an offset sends its line through outlineCrossing, and a miss drops back
 * to layoutShift at the same anchor. Each shift is base minus comparison, so it is added to the
 * comparison. previewPlacement stands apart and works from bounds alone.
 */
#include "Quorvel/comparison/LayerPlacement.hpp"

#include <algorithm>
#include <limits>

#include <QPolygonF>

namespace quorvel {
namespace {

// The parameter along start→end where it meets segment a→b, if it does.
std::optional<double> segmentCrossing(QPointF start, QPointF end, QPointF a, QPointF b) {
    // Solves start + t·r = a + u·s with cross products. For a line from (0, 0) to (10, 0) and a
    // segment from (4, -1) to (4, 1), the denominator is 20, t is 8 / 20 = 0.4 and u is 10 / 20 =
    // 0.5, which gives the point (4, 0).
    const QPointF r = end - start;
    const QPointF s = b - a;
    const double denominator = r.x() * s.y() - r.y() * s.x();
    if (denominator == 0) {
        return std::nullopt; // parallel: a line along an edge touches it, it does not cross it
    }
    const QPointF q = a - start;
    const double t = (q.x() * s.y() - q.y() * s.x()) / denominator;
    const double u = (q.x() * r.y() - q.y() * r.x()) / denominator;
    // Both ends of both segments count, so a line through a shared corner cannot slip between two
    // edges.
    if (t < 0 || t > 1 || u < 0 || u > 1) {
        return std::nullopt;
    }
    return t;
}

double edgeValue(const QRectF& box, LayoutEdge edge) {
    switch (edge) {
    case LayoutEdge::minX:
        return box.left();
    case LayoutEdge::midX:
        return box.center().x();
    case LayoutEdge::maxX:
        return box.right();
    case LayoutEdge::minY:
        return box.top(); // font units: y grows upwards, QRectF's top is the minimum
    case LayoutEdge::midY:
        return box.center().y();
    case LayoutEdge::maxY:
        return box.bottom();
    }
    return 0;
}

// True for edges measured along x: their shift moves in x and their measuring line is horizontal.
bool isHorizontal(LayoutEdge edge) {
    return edge == LayoutEdge::minX || edge == LayoutEdge::midX || edge == LayoutEdge::maxX;
}

bool comesBefore(QPointF a, QPointF b) {
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

QPointF midpoint(QPointF a, QPointF b) {
    return (a + b) / 2;
}

} // namespace

std::optional<QPointF> outlineCrossing(const QPainterPath& outline, QPointF start, QPointF end) {
    std::optional<double> nearest;
    for (const QPolygonF& polygon : outline.toSubpathPolygons()) {
        const qsizetype count = polygon.size();
        for (qsizetype i = 0; i < count && count > 1; ++i) {
            // Every contour counts as closed, as a fill closes it.
            const QPointF a = polygon[i];
            // The index wraps to join the last point to the first. If the polygon already ends
            // where it began, that edge has no length, its denominator is 0 and it is skipped.
            const QPointF b = polygon[(i + 1) % count];
            if (const auto t = segmentCrossing(start, end, a, b); t && (!nearest || *t < *nearest)) {
                nearest = t;
            }
        }
    }
    if (!nearest) {
        return std::nullopt;
    }
    return start + (end - start) * *nearest;
}

QPointF layoutShift(const LayoutAlignment& alignment, LayoutDirection direction, const QPainterPath& base,
                    const QPainterPath& comparison) {
    const auto anchor = alignment.anchor();
    if (!anchor) {
        return {};
    }
    const LayoutEdge e = edge(direction, *anchor);
    // With right edges at 600 for the base and 580 for the comparison, delta is 20 and the
    // comparison moves 20 to the right. The other axis is left alone.
    const double delta = edgeValue(base.boundingRect(), e) - edgeValue(comparison.boundingRect(), e);
    return isHorizontal(e) ? QPointF(delta, 0) : QPointF(0, delta);
}

LayerPlacement layerPlacement(const LayerAlignment& alignment, LayoutDirection direction, const QPainterPath& base,
                              const QPainterPath& comparison) {
    if (const auto layout = alignment.layoutAlignment()) {
        return {layoutShift(*layout, direction, base, comparison), std::nullopt};
    }
    const double v = alignment.offsetValue().value_or(0);
    const LayoutAnchor anchor = alignment.offsetAnchor();
    const LayoutEdge e = edge(direction, anchor);
    constexpr double h = measurementLineHalfLength;
    // The line runs across the writing direction: horizontal at height v, or vertical at x = v.
    const bool horizontalLine = isHorizontal(e);
    const QPointF low = horizontalLine ? QPointF(-h, v) : QPointF(v, -h);
    const QPointF high = horizontalLine ? QPointF(h, v) : QPointF(v, h);
    // Without a measurement the offset indicator draws its line but no triangles or badge.
    const auto fallback = [&] {
        return LayerPlacement{layoutShift(LayoutAlignment::anchor(anchor), direction, base, comparison), std::nullopt};
    };

    if (e == LayoutEdge::midX || e == LayoutEdge::midY) {
        // The centre needs the outermost crossings of each outline, hence one walk from each end.
        // Each search runs only if the one before it succeeded, so a value in pC2 means that all
        // four can be dereferenced.
        const auto pB1 = outlineCrossing(base, low, high);
        const auto pC1 = pB1 ? outlineCrossing(comparison, low, high) : std::nullopt;
        const auto pB2 = pC1 ? outlineCrossing(base, high, low) : std::nullopt;
        const auto pC2 = pB2 ? outlineCrossing(comparison, high, low) : std::nullopt;
        if (!pC2) {
            return fallback();
        }
        // With base crossings at 100 and 500 and comparison crossings at 120 and 440, the
        // midpoints are 300 and 280 and the shift is 20. The comparison then crosses at 140 and
        // 460, so the measured span is 100 to 500.
        const QPointF shift = midpoint(*pB1, *pB2) - midpoint(*pC1, *pC2);
        const QPointF qC1 = *pC1 + shift;
        const QPointF qC2 = *pC2 + shift;
        const QPointF first = comesBefore(*pB1, qC1) ? *pB1 : qC1;
        const QPointF last = comesBefore(qC2, *pB2) ? *pB2 : qC2;
        return {shift, LayerPlacement::Measurement{LayerPlacement::Measurement::Kind::span, first, last}};
    }
    // Leading and trailing: walk the line from the anchor's end only.
    const bool fromLow = e == LayoutEdge::minX || e == LayoutEdge::minY;
    const QPointF start = fromLow ? low : high;
    const QPointF end = fromLow ? high : low;
    const auto pB = outlineCrossing(base, start, end);
    const auto pC = pB ? outlineCrossing(comparison, start, end) : std::nullopt;
    if (!pC) {
        return fallback();
    }
    // A base crossing at 50 and a comparison crossing at 42 give a shift of 8, after which both
    // outlines meet the line at 50, the one point that is marked.
    return {*pB - *pC, LayerPlacement::Measurement{LayerPlacement::Measurement::Kind::crossing, *pB, *pB}};
}

PreviewPlacement previewPlacement(const LayoutAlignment& alignment, LayoutDirection direction,
                                  const std::optional<QRectF>& comparisonBounds, const QRectF& rect,
                                  const QRectF& baseBounds) {
    const QRectF& r = rect;
    const QRectF& b = baseBounds;
    if (!comparisonBounds) {
        return {QPointF(r.left() - b.left() + (r.width() - b.width()) / 2, -r.top()), QPointF(r.left(), -r.top())};
    }
    const QRectF& d = *comparisonBounds;
    // The margin on either side of the wider outline; it is negative when that outline is wider
    // than the cell.
    const double m = (r.width() - std::max(b.width(), d.width())) / 2;
    // The share of the width difference that goes to the left of the narrower outline: 0 lines up
    // left edges, 1 right edges. Vertical writing uses 0.5 throughout.
    double f = 0;
    switch (alignment.anchor().value_or(LayoutAnchor::leading)) {
    case LayoutAnchor::leading:
        f = direction == LayoutDirection::leftToRightTopToBottom   ? 0
            : direction == LayoutDirection::rightToLeftTopToBottom ? 1
                                                                   : 0.5;
        break;
    case LayoutAnchor::center:
        f = 0.5;
        break;
    case LayoutAnchor::trailing:
        f = direction == LayoutDirection::leftToRightTopToBottom   ? 1
            : direction == LayoutDirection::rightToLeftTopToBottom ? 0
                                                                   : 0.5;
        break;
    }
    // Only the narrower outline has a positive difference to add. In a cell 67 wide at x = 0, with
    // widths 20 and 30, both starting at 0, m is 18.5; at f = 1 the base moves by 28.5 and the
    // comparison by 18.5, so both end at 48.5.
    return {QPointF(r.left() - b.left() + m + std::max(0.0, d.width() - b.width()) * f, -r.top()),
            QPointF(r.left() - d.left() + m + std::max(0.0, b.width() - d.width()) * f, -r.top())};
}

} // namespace quorvel
