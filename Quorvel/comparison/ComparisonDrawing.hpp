#pragma once

// The picture of a comparison, shared by the comparison tool and the reporter: the added area (only the current
// layer covers it), the deleted area (only the version's layer covers it), the unchanged area (both cover it), and
// the two outlines, each as a band inside its own outline that keeps its width on screen at every zoom.
//
//     QPainter painter(&image);                               // in font units, layer origin at (0, 0)
//     const auto prepared = prepareComparison(*info, *layer, alignment, direction, [view] { view->update(); });
//     drawComparisonSections(painter, prepared.base, prepared.comparison, theme, scale);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QPainterPath>
#include <QPointF>

#include "Quorvel/comparison/LayerPlacement.hpp"
#include "Quorvel/model/ComparisonTheme.hpp"
#include "Quorvel/model/LayerAlignment.hpp"

class QPainter;

namespace quorvel {
class Preferences;
namespace core {
struct ComparisonInfo;
}
namespace host {
class GSLayer;
}

/// The version's outline as drawn: moved by `shift`, with what its outside path is made from.
struct ComparisonOutline {
    QPainterPath outline;
    /// The version's layer, whose outside path is cached; none makes the outside path at each drawing (also while
    /// the version's outline is not finished).
    std::shared_ptr<host::GSLayer> layer;
    std::uint32_t unitsPerEm = 0;
    QPointF shift;
};

/// Both outlines of one drawn layer at the compared font's units per em, the version's one placed.
struct PreparedComparison {
    QPainterPath base;
    /// None when the version lacks the layer or its outline is empty.
    std::optional<ComparisonOutline> comparison;
    /// The placement when one was computed (both outlines drawn and the alignment not `coordinates`).
    std::optional<LayerPlacement> placement;
};

/// Both outlines as they are now. With `whenFinished`, from the outlines made off the main thread
/// (comparisonOutline): a paint never waits for them, and `whenFinished` runs on the main thread once an outline
/// not finished yet is. Without it, they are made here (the current layer's afresh, the version layer's cached).
[[nodiscard]] PreparedComparison prepareComparison(const core::ComparisonInfo& info, host::GSLayer& layer,
                                                   const LayerAlignment& alignment, LayoutDirection direction,
                                                   const std::function<void()>& whenFinished = {});

/// The theme of the preferences in effect, rearranged by the drawing's modes: `alternative` (Shift) swaps the two
/// sides' colours and outline styles; `handTool` (Space) shows a plain fill of one side in the foreground colour.
[[nodiscard]] ComparisonTheme comparisonTheme(const Preferences& preferences, bool alternative, bool handTool);

/// Draws the areas and outlines into `painter` (font units); `scale` is view pixels per font unit. The painter's
/// state is the same afterwards.
void drawComparisonSections(QPainter& painter, const QPainterPath& base,
                            const std::optional<ComparisonOutline>& comparison, const ComparisonTheme& theme,
                            double scale);

} // namespace quorvel
