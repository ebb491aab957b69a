#include "Quorvel/diff-container/DiffPreviewViewController.hpp"

#include "Quorvel/diff-container/DiffVisualViewController.hpp"

namespace quorvel {

DiffPreviewViewController::DiffPreviewViewController(DiffVisualViewController* owner)
    : QWidget(owner), owner_(owner), state_(new DiffPreviewState(this)) {}

void DiffPreviewViewController::updatePreview() {
    if (!owner_) {
        return;
    }
    owner_->setPreviewCollapsed(true);
}

} // namespace quorvel
