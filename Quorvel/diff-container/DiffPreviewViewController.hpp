#pragma once

// The upper pane of the visual diff page: the glyph of a glyph diff in the committed version (from the HEAD
// snapshot) and in the open font, side by side. Diffs that are not about one glyph of an open document empty the
// preview and collapse its pane.

#include "Quorvel/diff-container/DiffPreviewState.hpp"

#include <QPointer>
#include <QWidget>

namespace quorvel {

class DiffVisualViewController;

class DiffPreviewViewController final : public QWidget {
    Q_OBJECT

public:
    explicit DiffPreviewViewController(DiffVisualViewController* owner);

    DiffPreviewState& state() { return *state_; }

    /// Reads the owner's presentation and root item and shows the affected glyph, or collapses the pane.
    void updatePreview();

private:
    QPointer<DiffVisualViewController> owner_;
    DiffPreviewState* state_;
};

} // namespace quorvel
