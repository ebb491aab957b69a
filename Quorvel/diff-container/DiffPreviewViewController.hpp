#pragma once

// The upper pane of the visual diff page: the glyph of a glyph diff in the committed version (from the document's
// HEAD snapshot) and in the open font, side by side. Diffs that are not about one glyph of an open document empty
// the preview and collapse its pane. While the HEAD snapshot loads the source side shows that it is loading, and
// the preview updates by itself once the snapshot has settled.

#include "Quorvel/diff-container/DiffPreviewState.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/model/OutlineDiff.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace quorvel {

namespace host {
class GSFont;
}
class LayerDiffView;

class DiffPreviewViewController final : public QWidget {
    Q_OBJECT

public:
    explicit DiffPreviewViewController(DiffVisualViewController* owner);
    ~DiffPreviewViewController() override;

    DiffPreviewState& state() { return *state_; }
    LayerDiffView* layerDiffView() const { return layerDiffView_; }

    /// Reads the owner's presentation and root item and shows the affected glyph, or collapses the pane.
    void updatePreview();

    /// Which layer each side shows while nothing is selected: the layer the diff was opened for, else the first
    /// changed layer, else the live font's default master's layer, each completed on the other side by the first
    /// displayed layer that exists there. None without a "layers" array of single items.
    static std::optional<DiffPreviewState::Index> fallbackLayerIndex(const std::shared_ptr<DiffItem>& root,
                                                                     const OutlineDiff::Environment& environment,
                                                                     const host::GSFont& liveFont);

private:
    void
    collapse(DiffVisualViewController::NoPreviewReason reason = DiffVisualViewController::NoPreviewReason::notOneGlyph);
    void waitForHeadSnapshot(const void* workingDiff);

    QPointer<DiffVisualViewController> owner_;
    DiffPreviewState* state_;
    LayerDiffView* layerDiffView_;
    QMetaObject::Connection snapshotWait_;
};

} // namespace quorvel
