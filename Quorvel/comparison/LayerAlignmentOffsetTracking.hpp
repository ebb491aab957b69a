#pragma once

// Picking, with the mouse, the line at which the compared layer is aligned: a height in horizontal text, an x
// position in vertical text, in font units from the active layer's origin. While tracking, the measuring line
// follows the mouse and the active layer is drawn aligned there; a click stores the offset as the glyph's
// alignment (the line then flashes once), Escape or the inspector ends it without storing anything.
//
//     tool.beginLayerAlignmentOffsetTracking();           // the inspector's offset button
//     tool.mouseMoved(view, point, {});                   // the line follows
//     tool.mouseUp(view, point, {});                      // stores offset(point.y, anchor) for the glyph
//
// The comparison tool owns one; its state feeds the drawing (`trackedAlignment`) and the offset indicator (the
// two previewing switches). Main thread only.

#include <chrono>
#include <optional>

#include <QObject>
#include <QPointF>

#include "Quorvel/model/LayerAlignment.hpp"

namespace quorvel {

class ComparisonTool;

class LayerAlignmentOffsetTracking : public QObject {
    Q_OBJECT

public:
    /// Each of the three steps of the flash after a commit (shown, hidden, shown, then hidden).
    static constexpr std::chrono::milliseconds flashStep{83};

    explicit LayerAlignmentOffsetTracking(ComparisonTool& tool);

    bool isTracking() const { return isTracking_; }
    /// The mouse in font units from the active layer's origin; set while tracking and during the flash.
    std::optional<QPointF> trackingPoint() const { return trackingPoint_; }
    /// What the offset indicator is fed with: whether the line of the offset being tracked shows (on while
    /// tracking, then flashing after a commit), and whether the mouse is over the inspector's alignment controls.
    bool isPreviewingTracking() const { return isPreviewingTracking_; }
    bool isPreviewingQuickLook() const { return isPreviewingQuickLook_; }
    /// Each redisplays.
    void setPreviewingTracking(bool on);
    void setPreviewingQuickLook(bool on);

    /// The alignment the active layer is drawn with instead of `alignment` while tracking: at the tracking point's
    /// height (x in vertical text), at the anchor of `alignment` (leading for no alignment). None when not tracking.
    [[nodiscard]] std::optional<LayerAlignment> trackedAlignment(const LayerAlignment& alignment,
                                                                 LayoutDirection direction) const;

    /// Turns tracking on; a glyph without alignment is previewed aligned at its leading edges meanwhile.
    void begin();
    /// The tracking point from the mouse position now (nothing without an edit view).
    void updateTrackingPoint();
    /// The tracking point from a mouse event, in font units of the active layer.
    void updateTrackingPoint(QPointF fontPoint);
    /// Stores the offset at the tracking point as the active glyph's alignment and turns tracking off.
    void commit();
    /// Turns tracking off and drops the temporary alignment of the active glyph; stores nothing.
    void end();

private:
    void setTracking(bool on);
    void flash(int step, unsigned generation);

    ComparisonTool& tool_;
    bool isTracking_ = false;
    std::optional<QPointF> trackingPoint_;
    bool isPreviewingTracking_ = false;
    bool isPreviewingQuickLook_ = false;
    /// Counts begins and ends, so that a flash still under way stops when tracking starts again.
    unsigned generation_ = 0;
};

} // namespace quorvel
