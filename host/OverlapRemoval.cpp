/*
 * Cuts closed outlines at their mutual crossings and rebuilds the border of the filled area from
 * the pieces. removeOverlaps() reads the path into contours, gathers cut parameters for each pair
 * of segments, keeps the pieces with filled area on just one side and joins these end to start.
 * Flattened polygons serve only to ask for winding numbers; the result is made from the exact
 * pieces. All cuts must be known before pieces are judged, since one sample at its middle decides
 * for a whole piece.
 */
#include "host/OverlapRemoval.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quorvel::host {

namespace {

/// A line or a cubic curve; a line keeps its control points at its ends.
struct Segment {
    // Ends at 0 and 3, handles at 1 and 2. bounds() reads all four for lines too, so a line's
    // handles must lie on its ends.
    std::array<QPointF, 4> p;
    bool line = true;

    QPointF start() const { return p[0]; }
    QPointF end() const { return p[3]; }

    QPointF at(double t) const {
        if (line) {
            return p[0] + (p[3] - p[0]) * t;
        }
        const double u = 1 - t;
        return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
    }
    QPointF tangent(double t) const {
        if (line) {
            return p[3] - p[0];
        }
        const double u = 1 - t;
        // The curve's derivative, not normalised: callers that need a unit direction divide by its
        // length.
        QPointF d = (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
        // A handle on its node has no tangent there: the chord gives the direction.
        return d.isNull() ? p[3] - p[0] : d;
    }
    /// The part between `t0` and `t1`, exactly.
    Segment part(double t0, double t1) const {
        if (line) {
            const QPointF from = at(t0);
            const QPointF to = at(t1);
            return Segment{{from, from, to, to}, true};
        }
        // The second split works on the already shortened curve, so `t0` is rescaled. For 0.25 to
        // 0.5, the first split keeps 0 to 0.5, and the split of that at 0.25 / 0.5 = 0.5 keeps its
        // second half. A `t1` of 0 would divide by zero.
        Segment result = splitAt(t1).first;
        if (t1 > 0) {
            result = result.splitAt(t0 / t1).second;
        }
        return result;
    }
    std::pair<Segment, Segment> splitAt(double t) const {
        if (line) {
            const QPointF mid = at(t);
            return {Segment{{p[0], p[0], mid, mid}, true}, Segment{{mid, mid, p[3], p[3]}, true}};
        }
        const QPointF a = p[0] + (p[1] - p[0]) * t;
        const QPointF b = p[1] + (p[2] - p[1]) * t;
        const QPointF c = p[2] + (p[3] - p[2]) * t;
        const QPointF ab = a + (b - a) * t;
        const QPointF bc = b + (c - b) * t;
        // De Casteljau's last interpolation lies on the curve; both halves store this same point,
        // so that they meet without a gap.
        const QPointF mid = ab + (bc - ab) * t;
        return {Segment{{p[0], a, ab, mid}, line}, Segment{{mid, bc, c, p[3]}, line}};
    }
    // The box of the control points: a cubic never leaves it, though it may be larger than the
    // curve. Disjoint boxes therefore prove that two segments don't meet, while overlapping ones
    // prove nothing.
    QRectF bounds() const {
        const double left = std::min({p[0].x(), p[1].x(), p[2].x(), p[3].x()});
        const double right = std::max({p[0].x(), p[1].x(), p[2].x(), p[3].x()});
        const double top = std::min({p[0].y(), p[1].y(), p[2].y(), p[3].y()});
        const double bottom = std::max({p[0].y(), p[1].y(), p[2].y(), p[3].y()});
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    Segment reversed() const { return Segment{{p[3], p[2], p[1], p[0]}, line}; }
};

using Contour = std::vector<Segment>;

constexpr double pointTolerance = 1e-6;
constexpr double flatness = 1e-3;

bool near(QPointF a, QPointF b, double tolerance) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

bool overlaps(const QRectF& a, const QRectF& b) {
    // The tolerance lets boxes that merely touch count, as well as those of horizontal and
    // vertical lines, which have no height or width.
    return a.left() <= b.right() + pointTolerance && b.left() <= a.right() + pointTolerance &&
           a.top() <= b.bottom() + pointTolerance && b.top() <= a.bottom() + pointTolerance;
}

std::vector<Contour> contoursOf(const QPainterPath& path) {
    std::vector<Contour> contours;
    Contour current;
    QPointF first;
    QPointF last;
    auto close = [&] {
        // An open subpath gets a straight line back to its start, as winding and chaining need
        // closed contours. The comparison is exact, so even a tiny gap is bridged.
        if (!current.empty() && !near(last, first, 0)) {
            current.push_back(Segment{{last, last, first, first}, true});
        }
        // A single curve may enclose an area by returning to its own start; a single line can't.
        if (current.size() >= 2 || (current.size() == 1 && !current.front().line)) {
            contours.push_back(std::move(current));
        }
        current.clear();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto element = path.elementAt(i);
        const QPointF point(element.x, element.y);
        if (element.isMoveTo()) {
            close();
            first = last = point;
        } else if (element.isLineTo()) {
            if (!near(point, last, 0)) {
                current.push_back(Segment{{last, last, point, point}, true});
            }
            last = point;
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            // QPainterPath stores a cubic as three elements: this one holds the first handle, the
            // next two the second handle and the end. All three are consumed here.
            const auto c2 = path.elementAt(i + 1);
            const auto end = path.elementAt(i + 2);
            current.push_back(Segment{{last, point, QPointF(c2.x, c2.y), QPointF(end.x, end.y)}, false});
            last = QPointF(end.x, end.y);
            i += 2;
        }
    }
    close();
    return contours;
}

/// The parameters where `a` and `b` cross, by subdividing both while their bounds meet.
void intersect(const Segment& a, double a0, double a1, const Segment& b, double b0, double b1, int depth,
               std::vector<std::pair<double, double>>& found) {
    const QRectF boundsA = a.bounds();
    const QRectF boundsB = b.bounds();
    // Curves lying on each other meet everywhere; the cap on results stops the search from going
    // through all of their halves.
    if (!overlaps(boundsA, boundsB) || found.size() > 64) {
        return;
    }
    const double sizeA = std::max(boundsA.width(), boundsA.height());
    const double sizeB = std::max(boundsB.width(), boundsB.height());
    if ((sizeA < pointTolerance && sizeB < pointTolerance) || depth > 80) {
        found.emplace_back((a0 + a1) / 2, (b0 + b1) / 2);
        return;
    }
    // Halving the larger one keeps both boxes alike in size, so that misses are ruled out early. A
    // crossing on a split point can be found in both halves; removeOverlaps() merges such
    // near-equal cuts.
    if (sizeA >= sizeB) {
        auto [left, right] = a.splitAt(0.5);
        const double mid = (a0 + a1) / 2;
        intersect(left, a0, mid, b, b0, b1, depth + 1, found);
        intersect(right, mid, a1, b, b0, b1, depth + 1, found);
    } else {
        auto [left, right] = b.splitAt(0.5);
        const double mid = (b0 + b1) / 2;
        intersect(a, a0, a1, left, b0, mid, depth + 1, found);
        intersect(a, a0, a1, right, mid, b1, depth + 1, found);
    }
}

std::vector<std::pair<double, double>> crossings(const Segment& a, const Segment& b) {
    std::vector<std::pair<double, double>> found;
    if (a.line && b.line) {
        const QPointF r = a.end() - a.start();
        const QPointF s = b.end() - b.start();
        const double denominator = r.x() * s.y() - r.y() * s.x();
        // The cross product of the directions is zero for parallel lines, which give no crossing,
        // even when they lie on each other. For (0,0)–(10,0) and (5,-5)–(5,5) it is 100, and both
        // `t` and `u` come to 50 / 100 = 0.5.
        if (std::abs(denominator) > 1e-12) {
            const QPointF q = b.start() - a.start();
            const double t = (q.x() * s.y() - q.y() * s.x()) / denominator;
            const double u = (q.x() * r.y() - q.y() * r.x()) / denominator;
            // Rounding may put a crossing at an end just outside 0 to 1: it is accepted, then
            // clamped back onto the segment.
            if (t >= -1e-12 && t <= 1 + 1e-12 && u >= -1e-12 && u <= 1 + 1e-12) {
                found.emplace_back(std::clamp(t, 0.0, 1.0), std::clamp(u, 0.0, 1.0));
            }
        }
        return found;
    }
    intersect(a, 0, 1, b, 0, 1, 0, found);
    return found;
}

/// A polygon close to the outline (within `flatness`), for winding numbers.
void flatten(const Segment& segment, std::vector<QPointF>& points, int depth = 0) {
    const QPointF chord = segment.end() - segment.start();
    auto distance = [&](QPointF point) {
        const double length = std::hypot(chord.x(), chord.y());
        const QPointF offset = point - segment.start();
        // A curve that ends where it starts has no chord to measure from, so the distance to that
        // point is taken instead.
        return length > 0 ? std::abs(chord.x() * offset.y() - chord.y() * offset.x()) / length
                          : std::hypot(offset.x(), offset.y());
    };
    if (segment.line || depth > 16 || std::max(distance(segment.p[1]), distance(segment.p[2])) <= flatness) {
        // Only the end is added: the caller supplies the contour's first point, and each later
        // start is the end before it.
        points.push_back(segment.end());
        return;
    }
    auto [left, right] = segment.splitAt(0.5);
    flatten(left, points, depth + 1);
    flatten(right, points, depth + 1);
}

int winding(const std::vector<std::vector<QPointF>>& polygons, QPointF point) {
    int count = 0;
    for (const auto& polygon : polygons) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            const QPointF b = polygon[(i + 1) % polygon.size()];
            const double side = (b.x() - a.x()) * (point.y() - a.y()) - (point.x() - a.x()) * (b.y() - a.y());
            // An edge includes its lower end but not its upper one, so a corner level with the
            // point isn't counted twice, and horizontal edges don't count. For the square (0,0),
            // (10,0), (10,10), (0,10) and the point (5,5), the right edge goes up with `side` 50
            // and adds one; the left edge goes down, also with 50, and adds nothing: the winding
            // is 1.
            if (a.y() <= point.y()) {
                if (b.y() > point.y() && side > 0) {
                    ++count;
                }
            } else if (b.y() <= point.y() && side < 0) {
                --count;
            }
        }
    }
    return count;
}

} // namespace

QPainterPath removeOverlaps(const QPainterPath& outlines) {
    const std::vector<Contour> contours = contoursOf(outlines);
    // These point into `contours`, which must stay unchanged as long as they are used.
    std::vector<const Segment*> segments;
    for (const auto& contour : contours) {
        for (const auto& segment : contour) {
            segments.push_back(&segment);
        }
    }

    // Where each segment is cut: at every crossing with another segment (its ends excepted).
    std::vector<std::vector<double>> cuts(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // Each pair is visited once, as a crossing yields the parameters for both segments.
        for (std::size_t j = i + 1; j < segments.size(); ++j) {
            if (!overlaps(segments[i]->bounds(), segments[j]->bounds())) {
                continue;
            }
            for (auto [t, u] : crossings(*segments[i], *segments[j])) {
                const QPointF point = segments[i]->at(t);
                // Compared as points, not parameters, so that the margin is the same distance on
                // long and short segments. Where one segment ends in the middle of another, only
                // the other is cut.
                const bool atEndOfI = near(point, segments[i]->start(), 1e-4) || near(point, segments[i]->end(), 1e-4);
                const bool atEndOfJ = near(point, segments[j]->start(), 1e-4) || near(point, segments[j]->end(), 1e-4);
                if (!atEndOfI) {
                    cuts[i].push_back(t);
                }
                if (!atEndOfJ) {
                    cuts[j].push_back(u);
                }
            }
        }
    }

    std::vector<std::vector<QPointF>> polygons;
    for (const auto& contour : contours) {
        std::vector<QPointF> polygon{contour.front().start()};
        for (const auto& segment : contour) {
            flatten(segment, polygon);
        }
        polygons.push_back(std::move(polygon));
    }

    // The pieces on the border of the filled area, turned so that the filled side is on their left.
    std::vector<Segment> pieces;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        auto& at = cuts[i];
        // With both ends added, neighbouring cuts cover the whole segment: a single cut at 0.25
        // gives the parts 0 to 0.25 and 0.25 to 1.
        at.push_back(0);
        at.push_back(1);
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end(), [](double x, double y) { return y - x < 1e-9; }), at.end());
        for (std::size_t k = 0; k + 1 < at.size(); ++k) {
            Segment piece = segments[i]->part(at[k], at[k + 1]);
            // Crossings found a hair apart leave slivers that outline nothing.
            if (const QRectF b = piece.bounds(); b.width() < 1e-4 && b.height() < 1e-4) {
                continue;
            }
            const QPointF mid = piece.at(0.5);
            QPointF direction = piece.tangent(0.5);
            const double length = std::hypot(direction.x(), direction.y());
            if (length == 0) {
                continue;
            }
            // The direction turned a quarter to the left (y up): (1, 0) becomes (0, 1).
            const QPointF normal(-direction.y() / length, direction.x() / length);
            // Ten times `flatness`, so that the probes stand clear of the polygons' deviation from
            // the true curve.
            const double offset = 0.01;
            const bool leftFilled = winding(polygons, mid + normal * offset) != 0;
            const bool rightFilled = winding(polygons, mid - normal * offset) != 0;
            // Filled on both sides means inside, empty on both means outside: neither is border.
            // Where two outlines of the same direction overlap, an edge within the other has
            // winding 1 and 2 beside it and goes.
            if (leftFilled == rightFilled) {
                continue;
            }
            pieces.push_back(leftFilled ? piece : piece.reversed());
        }
    }
    // Outlines drawn twice give the same piece twice: one is enough.
    std::vector<bool> used(pieces.size(), false);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (std::size_t j = i + 1; j < pieces.size() && !used[i]; ++j) {
            // The middle is compared too, since different curves can share both ends. Starts need
            // comparing with starts only, because pieces in the same place were turned the same
            // way.
            if (!used[j] && near(pieces[i].start(), pieces[j].start(), 1e-4) &&
                near(pieces[i].end(), pieces[j].end(), 1e-4) && near(pieces[i].at(0.5), pieces[j].at(0.5), 1e-4)) {
                // The same flag later marks the pieces already chained, so a duplicate neither
                // starts nor continues an outline.
                used[j] = true;
            }
        }
    }

    QPainterPath result;
    // QPainterPath defaults to odd-even filling. With the filled side on the left, holes run
    // against their outer outline and cancel it to 0 under this rule.
    result.setFillRule(Qt::WindingFill);
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        if (used[first]) {
            continue;
        }
        std::vector<Segment> chain{pieces[first]};
        used[first] = true;
        // A piece that closes on itself, such as an uncut loop of one curve, is a whole outline
        // and skips the search.
        while (!near(chain.back().end(), chain.front().start(), 1e-4)) {
            std::size_t next = pieces.size();
            double best = 1e-4;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const QPointF gap = pieces[k].start() - chain.back().end();
                const double distance = std::max(std::abs(gap.x()), std::abs(gap.y()));
                // The nearest unused start wins, within the same 1e-4 that counts as meeting
                // elsewhere; `next` stays at the size when there is none.
                if (!used[k] && distance <= best) {
                    best = distance;
                    next = k;
                }
            }
            // Nothing continues from here: the chain ends, and its last piece is drawn to the
            // starting point below.
            if (next == pieces.size()) {
                break;
            }
            used[next] = true;
            chain.push_back(pieces[next]);
        }
        QRectF chainBounds;
        for (const auto& piece : chain) {
            chainBounds = chainBounds.united(piece.bounds());
        }
        // Specks below 1e-3 in both directions are dropped; their pieces stay marked as used.
        if (chainBounds.width() < 1e-3 && chainBounds.height() < 1e-3) {
            continue;
        }
        const QPointF start = chain.front().start();
        result.moveTo(start);
        for (std::size_t k = 0; k < chain.size(); ++k) {
            // Ends meet exactly: the last piece ends where the outline started.
            const QPointF end = k + 1 == chain.size() ? start : chain[k + 1].start();
            if (chain[k].line) {
                result.lineTo(end);
            } else {
                // Only the end is moved onto the next start; the handles stay as they were cut.
                result.cubicTo(chain[k].p[1], chain[k].p[2], end);
            }
        }
    }
    return result;
}

} // namespace quorvel::host
