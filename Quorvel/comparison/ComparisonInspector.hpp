#pragma once

// The comparison tool's pane in the inspector area: for the current layer and its counterpart in the compared
// version, a pop-up of the version glyph's layers (the compared one selected), a "Restore…" button that opens the
// restoration popover, four segments that choose how the compared layer is aligned (none, leading edges, centres,
// trailing edges; with Option the choice becomes the default of every glyph without one of its own), and a toggle
// that starts and stops the offset tracking and shows whether the glyph is aligned at an offset. Pointing at the
// alignment controls previews the offset's measuring line.
//
//     inspector.setComparisonTool(&tool);
//     inspector.setLayerComparisonInfo(LayerComparisonInfo::make(*info));
//     inspector.refresh();
//
// Segment tags: 0 no alignment, 1 leading, 2 centre, 3 trailing; segments 1 and 3 take the tags of the writing
// direction (the leading edge is the right one in right-to-left text, the top one in vertical text). Main thread
// only.

#include <array>
#include <memory>
#include <optional>

#include <QPointer>

#include "Quorvel/comparison/LayerComparisonInfo.hpp"
#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/restoration/RestorationPopover.hpp"
#include "host/shell/GSInspectorViewController.hpp"

class QButtonGroup;
class QComboBox;
class QToolButton;

namespace quorvel {

class ComparisonTool;
class InspectorActionButtonCell;

class ComparisonInspector : public host::GSInspectorViewController {
    Q_OBJECT

public:
    ComparisonInspector();
    ~ComparisonInspector() override;

    /// The pane; it stays the inspector's while edit tabs show it.
    QWidget* view() override { return view_; }
    /// Ignored: the tool hands the inspector its comparison instead.
    void setRepresentedLayers(const std::vector<std::shared_ptr<host::GSLayer>>&) override {}

    ComparisonTool* comparisonTool() const;
    void setComparisonTool(ComparisonTool* tool);
    const std::optional<LayerComparisonInfo>& layerComparisonInfo() const { return layerComparisonInfo_; }
    void setLayerComparisonInfo(std::optional<LayerComparisonInfo> info) { layerComparisonInfo_ = std::move(info); }

    /// Shows the current glyph's alignment and lists the version glyph's layers, the compared one selected.
    void refresh();
    /// Shows the current glyph's alignment in the segments and the offset toggle.
    void reflectActiveLayerAlignment();
    /// Aligns the current glyph as the selected segment says; with Option held, makes it the default of all
    /// glyphs instead. Choosing the alignment already in force drops the glyph's own.
    void selectAlignmentOption(Qt::KeyboardModifiers modifiers);
    /// Starts or ends offset tracking as the toggle now says; ending keeps the anchor and drops the offset.
    void toggleLayerAlignmentOffsetTracking();
    /// Opens the restoration popover beside the restore button; beeps when there is nothing to restore from.
    void showRestorationPopover();

    QComboBox* layerPicker() const { return layerPicker_; }
    InspectorActionButtonCell* restoreButton() const { return restoreButton_; }
    /// The alignment segments by position, left to right; the group's ids are their tags.
    QToolButton* layoutAlignmentSegment(int index) const { return segments_.at(std::size_t(index)); }
    QButtonGroup* layoutAlignmentPicker() const { return layoutAlignmentPicker_; }
    QToolButton* layerAlignmentOffsetButton() const { return layerAlignmentOffsetButton_; }
    /// The popover's content, made on first use of the restore button.
    RestorationPopover* restorationController() const { return restorationController_; }
    /// The direction segments 1 and 3 were last set up for; none before the first reflection.
    std::optional<LayoutDirection> latestLayoutDirection() const { return latestLayoutDirection_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpSegments(LayoutDirection direction);
    void redisplay() const;

    QPointer<QWidget> view_;
    QComboBox* layerPicker_;
    InspectorActionButtonCell* restoreButton_;
    QWidget* alignmentControl_;
    std::array<QToolButton*, 4> segments_{};
    QButtonGroup* layoutAlignmentPicker_;
    QToolButton* layerAlignmentOffsetButton_;
    QPointer<ComparisonTool> comparisonTool_;
    std::optional<LayerComparisonInfo> layerComparisonInfo_;
    QPointer<RestorationPopover> restorationController_;
    QPointer<QWidget> restorationPopover_;
    std::optional<LayoutDirection> latestLayoutDirection_;
};

} // namespace quorvel
