#pragma once

// Removing the overlaps of closed outlines without flattening them:
//
//     QPainterPath merged = removeOverlaps(outlines);   // outlines: closed subpaths, non-zero winding
//
// Every segment is split exactly (de Casteljau) where it crosses another one, and the pieces that separate filled
// from empty area (non-zero winding on one side only) are chained into new closed outlines, with the filled area
// on their left (outer outlines counter-clockwise with y up). Lines stay lines and curves stay the same curves.

#include <QPainterPath>

namespace quorvel::host {

/// The outline of the area where the winding number of `outlines` is not zero; its closed subpaths end on the
/// point they start at.
QPainterPath removeOverlaps(const QPainterPath& outlines);

} // namespace quorvel::host
