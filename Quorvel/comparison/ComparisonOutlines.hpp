#pragma once

// The outlines the comparison draws, made off the main thread: removing the overlaps of a glyph with many nodes
// takes seconds, which a paint event must not wait for. Each layer's outline is made once for each change of the
// layer (its stamp and its components' glyphs), on the parsing pool, one making of a layer at a time; until it is
// there a paint draws the layer's outline with its overlaps (the same areas), and the finished one is drawn from the
// next paint on:
//
//     const auto outline = comparisonOutline(*layer, ComparisonLayerKind::edited, upm, [view = QPointer(&view)] {
//         if (view) view->update();
//     });
//     draw(outline.path); // outline.finished tells which one it is

#include <cstdint>
#include <functional>

#include <QPainterPath>

namespace quorvel {
namespace host {
class GSLayer;
}

/// A layer's outline for the comparison: the finished one (core::comparisonOutlinePath), or while that is being
/// made the outline with its overlaps, at the same units per em.
struct ComparisonLayerOutline {
    QPainterPath path;
    bool finished = false;
};

/// How a layer may be read while its outline is made: an edited layer (of the open font) is copied here, a
/// version's layer, which no one edits, is read on the pool as it is.
enum class ComparisonLayerKind { edited, version };

/// The outline of `layer` at `unitsPerEm` as the layer is now. When it is not made yet, starts making it (once a
/// making for an earlier state, whose outline is dropped, has ended) and runs `whenFinished` on the main thread once
/// it is made. Main thread only.
[[nodiscard]] ComparisonLayerOutline comparisonOutline(host::GSLayer& layer, ComparisonLayerKind kind,
                                                       std::uint32_t unitsPerEm, std::function<void()> whenFinished);

} // namespace quorvel
