/*
 * Keeps the state of picking an alignment offset with the mouse and writes the result to the
 * session. Starting gives a glyph without alignment a temporary one, and mouse positions then
 * replace the tracking point. Committing stores the offset and starts a timed flash, while ending
 * discards the point and the temporary alignment. The setters redisplay the tool so that the
 * drawing picks up the new state, and a generation counter ties each pending flash to the run that
 * started it.
 */
#include "Quorvel/comparison/LayerAlignmentOffsetTracking.hpp"

#include <QCursor>
#include <QPointer>
#include <QTimer>

#include "Quorvel/comparison/ComparisonLogging.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/core/Session.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"

namespace quorvel {
namespace {

// For the point (120, 480) this gives 120 in vertical text and 480 otherwise.
double offsetAt(QPointF point, LayoutDirection direction) {
    return direction == LayoutDirection::topToBottomLeftToRight ? point.x() : point.y();
}

} // namespace

LayerAlignmentOffsetTracking::LayerAlignmentOffsetTracking(ComparisonTool& tool) : QObject(&tool), tool_(tool) {}

void LayerAlignmentOffsetTracking::setPreviewingQuickLook(bool on) {
    isPreviewingQuickLook_ = on;
    tool_.redisplay();
}

std::optional<LayerAlignment> LayerAlignmentOffsetTracking::trackedAlignment(const LayerAlignment& alignment,
                                                                             LayoutDirection direction) const {
    // During the flash the point is still set but tracking is off, so this returns none and the
    // stored alignment applies.
    if (!isTracking_ || !trackingPoint_) {
        return std::nullopt;
    }
    // An offset keeps the alignment's anchor, or leading for no alignment.
    return LayerAlignment::offset(offsetAt(*trackingPoint_, direction),
                                  alignment.anchor().value_or(LayoutAnchor::leading));
}

void LayerAlignmentOffsetTracking::setTracking(bool on) {
    isTracking_ = on;
    tool_.updateCursor();
    tool_.redisplay();
}

void LayerAlignmentOffsetTracking::setPreviewingTracking(bool on) {
    isPreviewingTracking_ = on;
    tool_.redisplay();
}

void LayerAlignmentOffsetTracking::begin() {
    // Stops a flash still pending from an earlier commit; its last step would otherwise clear the
    // tracking point of this run.
    ++generation_;
    const auto session = tool_.session();
    auto* controller = tool_.editViewController();
    const auto layer = controller ? controller->activeLayer() : nullptr;
    // Only "coordinates" is replaced, so a glyph with another alignment keeps it, anchor included.
    // The final true marks the new alignment as temporary; commit and end remove it by passing
    // nullopt with the same flag.
    if (session && layer && session->layerAlignment(*layer).rawValue() == "coordinates") {
        session->setLayerAlignment(LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::leading)), *layer,
                                   true);
        tool_.refreshComparisonInspector();
    }
    setTracking(true);
    setPreviewingTracking(true);
    // The line shows under the mouse before it moves.
    updateTrackingPoint();
}

void LayerAlignmentOffsetTracking::updateTrackingPoint() {
    auto* controller = tool_.editViewController();
    auto* view = controller ? controller->graphicView() : nullptr;
    // A view outside a window has no screen position to map the cursor into, so the previous point
    // is kept.
    if (!view || !view->window()) {
        return;
    }
    updateTrackingPoint(view->fontPoint(view->mapFromGlobal(QCursor::pos())));
}

void LayerAlignmentOffsetTracking::updateTrackingPoint(QPointF fontPoint) {
    trackingPoint_ = fontPoint;
    tool_.redisplay();
}

// All checks come before the first change, so a commit that returns early leaves tracking and the
// temporary alignment as they were.
void LayerAlignmentOffsetTracking::commit() {
    const auto session = tool_.session();
    if (!session) {
        return;
    }
    if (!isTracking_) {
        qCCritical(log::comparisonTool) << "tried to commit layer alignment offset while not tracking offset";
        return;
    }
    if (!trackingPoint_) {
        qCCritical(log::comparisonTool) << "tried to commit layer alignment offset without tracking point";
        return;
    }
    auto* controller = tool_.editViewController();
    if (!controller) {
        return;
    }
    const auto layer = controller->activeLayer();
    if (!layer) {
        qCCritical(log::comparisonTool) << "tried to commit layer alignment offset without active layer";
        return;
    }
    // A temporary alignment chosen while tracking gives the anchor.
    const LayoutAnchor anchor = session->layerAlignment(*layer).anchor().value_or(LayoutAnchor::leading);
    const auto direction = layoutDirectionFromWritingDirection(controller->writingDirection());
    // Must follow the reading of the anchor, which the temporary alignment may supply. Clearing it
    // leaves the offset stored next as the glyph's alignment.
    session->setLayerAlignment(std::nullopt, *layer, true);
    session->setLayerAlignment(LayerAlignment::offset(offsetAt(*trackingPoint_, direction), anchor), *layer, false);
    setTracking(false);
    tool_.refreshComparisonInspector();
    // The preview switch and the tracking point are left set, because the flashing line still
    // needs them.
    flash(0, generation_);
}

void LayerAlignmentOffsetTracking::flash(int step, unsigned generation) {
    // Passing this as context drops the callback if the object is destroyed first. Counted from
    // the commit, the line hides at about 83 ms, shows at 166 ms and hides for good at 249 ms,
    // when the point is cleared.
    QTimer::singleShot(flashStep, this, [this, step, generation] {
        if (generation != generation_) {
            return; // tracking began or ended again meanwhile
        }
        setPreviewingTracking(step == 1);
        if (step < 2) {
            flash(step + 1, generation);
        } else {
            trackingPoint_.reset();
        }
    });
}

void LayerAlignmentOffsetTracking::end() {
    // Invalidates a pending flash, which could otherwise switch the line back on after everything
    // is reset here.
    ++generation_;
    setTracking(false);
    setPreviewingTracking(false);
    trackingPoint_.reset();
    const auto session = tool_.session();
    auto* controller = tool_.editViewController();
    const auto layer = controller ? controller->activeLayer() : nullptr;
    if (session && layer) {
        session->setLayerAlignment(std::nullopt, *layer, true);
        tool_.refreshComparisonInspector();
    }
}

} // namespace quorvel
